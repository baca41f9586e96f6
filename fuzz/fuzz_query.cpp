// Argument decoding from a GET request's query string. The environment holds
// no NUL byte, so the query ends at the input's first.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/args_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // setenv keeps every value it was ever given, which would grow the
  // process by each input; putenv takes this one buffer instead.
  static std::string variable;
  variable.assign("QUERY_STRING=");
  variable.append(reinterpret_cast<const char *>(data), size);
  std::size_t end = variable.find('\0');
  if (end != std::string::npos) variable.resize(end);
  putenv(&variable[0]);
  setenv("REQUEST_METHOD", "GET", 1);
  DecodeAndCheckArguments();
  return 0;
}
