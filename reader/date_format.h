// The text of a date code, formatted by its format characters.
#pragma once
#include <cstdint>

#include "reader/control_records.h"

// Room for the longest text (48 characters) and its terminating 0.
constexpr int kDateTextSize = 49;

void RvFormatDate(const DateCode &date, uint16_t *text);
