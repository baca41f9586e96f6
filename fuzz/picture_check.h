// One picture reader on one file, for the BMP and PCX harnesses: a picture
// it accepts must keep within the size the reader promises and be a palette
// image.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/scratch.h"
#include "picture/readers.h"

inline int CheckPictureReader(const uint8_t *data, size_t size, const char *name, gdImagePtr (*read)(FILE *)) {
  std::string path = WriteScratchFile(name, data, size);
  FILE *file = fopen(path.c_str(), "rb");
  Expect(file != nullptr, "cannot open the scratch picture");
  picture::ImageHolder image(read(file));
  fclose(file);
  if (image) {
    Expect(gdImageSX(image.get()) >= 1 && gdImageSX(image.get()) <= picture::kMaxSide &&
               gdImageSY(image.get()) >= 1 && gdImageSY(image.get()) <= picture::kMaxSide,
           "an accepted picture is outside the side limits");
    Expect(!gdImageTrueColor(image.get()), "an accepted picture is not a palette image");
  }
  return 0;
}
