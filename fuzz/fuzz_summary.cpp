// The lister's summary read: a document's title and author as two table
// cells, from the start of the file only.
#include <cstdint>
#include <string>

#include "fuzz/scratch.h"
#include "lister/lister.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = WriteScratchFile("input.jdx", data, size);
  RvOutPutHeaderInfo(path.c_str());
  return 0;
}
