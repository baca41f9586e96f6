// The picture program's PCX reader on one file.
#include "fuzz/picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return CheckPictureReader(data, size, "input.pcx", picture::gdImageCreateFromPcx);
}
