// Pictures stored inside documents.
#include "reader/jdxml.h"
#include "reader/record_io.h"

// The picture data is passed over; the blocks after it are still read.
int SaveEmbPicFile(char *, long length, FILE *stream) { return RvSkipBytes(length, stream); }
