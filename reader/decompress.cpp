#include "reader/decompress.h"

#include "reader/record_io.h"

// Compressed bodies are not read yet: a compressed document fails cleanly.
int RvStartDecompression(FILE *) { return 0; }

void RvEndDecompression() { UseFileRecordSource(); }
