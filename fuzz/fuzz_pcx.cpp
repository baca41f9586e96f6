// The picture program's PCX reader on one file. A picture it accepts must
// keep within the size the reader promises.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/scratch.h"
#include "picture/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = WriteScratchFile("input.pcx", data, size);
  FILE *file = fopen(path.c_str(), "rb");
  Expect(file != nullptr, "cannot open the scratch picture");
  picture::ImageHolder image(picture::gdImageCreateFromPcx(file));
  fclose(file);
  if (image) {
    Expect(gdImageSX(image.get()) >= 1 && gdImageSX(image.get()) <= picture::kMaxSide &&
               gdImageSY(image.get()) >= 1 && gdImageSY(image.get()) <= picture::kMaxSide,
           "an accepted picture is outside the side limits");
    Expect(!gdImageTrueColor(image.get()), "an accepted picture is not a palette image");
  }
  return 0;
}
