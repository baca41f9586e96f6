// The style file reader on one file: every field it fills must stay a
// terminated string within its buffer, and the body attributes made of them
// must fit theirs.
#include <cstdint>
#include <cstring>
#include <string>

#include "cgi/style.h"
#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = WriteScratchFile("zelcgi.sty", data, size);
  CGIStyle style;
  Expect(style.Load(path.c_str()) == 0, "the style file was not read");
  for (int i = 0; style.Field(i) != nullptr; ++i)
    Expect(strnlen(style.Field(i), kStyleFieldSize) < kStyleFieldSize, "a field is not terminated");
  char attributes[512];
  StyleBodyAttributes(style, attributes, sizeof attributes);
  Expect(strnlen(attributes, sizeof attributes) < sizeof attributes, "the body attributes are not terminated");
  return 0;
}
