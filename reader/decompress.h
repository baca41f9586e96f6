// Switching the record source to the decompressed body of a document.
#pragma once
#include <cstdio>

// Starts reading the rest of the stream through the decompressor.
int RvStartDecompression(FILE *stream);
// Ends a running decompression (nothing when none runs) and makes the plain
// file the record source again.
void RvEndDecompression();
// Nonzero while a body is being decompressed.
int RvDecompressionActive();
