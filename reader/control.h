// Control codes inside the character stream of a paragraph.
#pragma once
#include <cstdio>

// Units a control code occupies in the character stream of a document of the
// given version (20, 21 or 30), the code word included.
int RvControlWidth(int version, int code);

// Reads the record of one control code. Sets *extra to the units beyond the
// code word that the caller must count (the width minus one; 0 for code 0).
int RvDispatchControl(FILE *stream, unsigned short code, int *extra);
