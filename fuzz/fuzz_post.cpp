// Argument decoding from a POST request's body on standard input, of the
// length CONTENT_LENGTH announces.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/args_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = WriteScratchFile("body", data, size);
  Expect(freopen(path.c_str(), "rb", stdin) != nullptr, "cannot give the body to standard input");
  setenv("REQUEST_METHOD", "POST", 1);
  setenv("CONTENT_LENGTH", std::to_string(size).c_str(), 1);
  DecodeAndCheckArguments();
  return 0;
}
