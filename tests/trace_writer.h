// The trace writer: the writer functions that the reader drives, printing an
// indented line per call and checking that opens and closes nest.
#pragma once
#include <string>

// The trace since the last TraceReset.
const std::string &TraceLog();
// Clears the trace; the call numbered fail_at (1-based; 0 never) returns 0.
void TraceReset(int fail_at = 0);
// True while every close matched the open before it.
bool TraceNested();
