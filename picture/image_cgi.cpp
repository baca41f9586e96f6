#include "picture/image_cgi.h"

#include <gd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cgi/http_header.h"
#include "cgi/regular_file.h"
#include "cgi/tree_path.h"
#include "picture/readers.h"

namespace {

constexpr size_t kTypeBytes = 30;

struct FileCloser {
  void operator()(FILE *file) const { fclose(file); }
};
using FileHolder = std::unique_ptr<FILE, FileCloser>;

struct GdFreer {
  void operator()(void *data) const { gdFree(data); }
};

// Copies the whole file to out unchanged.
int CopyFile(const char *path, FILE *out) {
  FileHolder in(fopen_regular(path));
  if (!in) return 0;
  char buf[64 * 1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in.get())) > 0) {
    if (fwrite(buf, 1, n, out) != n) return 0;
  }
  return 1;
}

// gd's interlaced GIF writer starts its second and third passes at rows 4
// and 2 without checking them against the height, so a picture of 2 to 4
// rows comes out garbled. Such a picture gets its rows put in interlaced
// order (passes from rows 0, 4, 2 and 1, every 8, 8, 4 and 2 rows), is
// written plain, and is flagged as interlaced afterwards.
bool NeedsOwnInterlace(int height) { return height >= 2 && height <= 4; }

// The image's rows are separate blocks: reordering them moves pointers only.
void PutRowsInInterlacedOrder(gdImagePtr image) {
  static const int kStart[4] = {0, 4, 2, 1};
  static const int kStep[4] = {8, 8, 4, 2};
  const int height = gdImageSY(image);
  unsigned char *rows[4];
  int out = 0;
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows[out++] = image->pixels[y];
  }
  for (int y = 0; y < height; ++y) image->pixels[y] = rows[y];
}

// Gives the image a palette of only the colours its pixels use, in the order
// they first appear row by row, equal colours merged, and renumbers the
// pixels to match: what copying it into a new palette image gives, done in
// place so that the picture is held once, one byte a pixel.
void KeepUsedColours(gdImagePtr image) {
  int map[gdMaxColors];
  std::fill(map, map + gdMaxColors, -1);
  int red[gdMaxColors], green[gdMaxColors], blue[gdMaxColors], alpha[gdMaxColors];
  int count = 0;
  const int width = gdImageSX(image);
  for (int y = 0; y < gdImageSY(image); ++y) {
    unsigned char *row = image->pixels[y];
    for (int x = 0; x < width; ++x) {
      const int c = row[x];
      if (map[c] < 0) {
        int found = 0;
        while (found < count && (red[found] != image->red[c] || green[found] != image->green[c] ||
                                 blue[found] != image->blue[c] || alpha[found] != image->alpha[c]))
          ++found;
        if (found == count) {
          red[count] = image->red[c];
          green[count] = image->green[c];
          blue[count] = image->blue[c];
          alpha[count] = image->alpha[c];
          ++count;
        }
        map[c] = found;
      }
      row[x] = static_cast<unsigned char>(map[c]);
    }
  }
  for (int i = 0; i < gdMaxColors; ++i) {
    const bool used = i < count;
    image->red[i] = used ? red[i] : 0;
    image->green[i] = used ? green[i] : 0;
    image->blue[i] = used ? blue[i] : 0;
    image->alpha[i] = used ? alpha[i] : 0;
    image->open[i] = used ? 0 : 1;
  }
  image->colorsTotal = count;
}

// Sets the interlace bit of the first image descriptor; false when the GIF
// has none.
bool FlagInterlaced(unsigned char *gif, size_t size) {
  if (size < 13) return false;
  size_t pos = 13;
  if (gif[10] & 0x80) pos += 3u << ((gif[10] & 7) + 1);  // global colour table
  while (pos < size && gif[pos] == 0x21) {                // extensions
    pos += 2;
    while (pos < size && gif[pos] != 0) pos += 1u + gif[pos];
    ++pos;
  }
  if (pos + 9 >= size || gif[pos] != 0x2C) return false;
  gif[pos + 9] |= 0x40;
  return true;
}

// Converts one picture with the given reader: the image keeps only the
// colours in use and is sent as an interlaced GIF made in memory. Nothing
// but the image, one byte a pixel, and the GIF is held.
int ConvertToGif(const char *source, FILE *out, gdImagePtr (*reader)(FILE *)) {
  FileHolder in(fopen_regular(source));
  if (!in) {
    fputs("Can't load source image; this demo\n", stderr);
    fputs("is much more impressive if demoin.bmp\n", stderr);
    fputs("is available.\n", stderr);
    return 0;
  }
  picture::ImageHolder image(reader(in.get()));
  in.reset();
  if (!image) return 0;
  const bool own_interlace = NeedsOwnInterlace(gdImageSY(image.get()));
  if (own_interlace) PutRowsInInterlacedOrder(image.get());
  KeepUsedColours(image.get());
  gdImageInterlace(image.get(), own_interlace ? 0 : 1);
  int size = 0;
  std::unique_ptr<void, GdFreer> gif(gdImageGifPtr(image.get(), &size));
  if (!gif || size <= 0 ||
      (own_interlace && !FlagInterlaced(static_cast<unsigned char *>(gif.get()), static_cast<size_t>(size)))) {
    fputs("couldn't write the GIF image\n", stderr);
    return 0;
  }
  return fwrite(gif.get(), 1, static_cast<size_t>(size), out) == static_cast<size_t>(size) ? 1 : 0;
}

}  // namespace

PictureType ReadFileType(const char *path) {
  if (path == nullptr) return kPictureUnreadable;
  FileHolder file(fopen_regular(path));
  if (!file) return kPictureUnreadable;
  unsigned char head[kTypeBytes];
  size_t got = fread(head, 1, sizeof head, file.get());
  if (got < kTypeBytes) return kPictureNone;
  if (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0) return kPictureGif;
  if (head[0] == 'B' && head[1] == 'M') return kPictureBmp;
  if (head[0] == 0x0A && head[1] < 6) return kPicturePcx;
  return kPictureNone;
}

int RvBmpToGif(const char *source, FILE *out) {
  return ConvertToGif(source, out, picture::gdImageCreateFromBmp);
}

int RvPcxToGif(const char *source, FILE *out) {
  return ConvertToGif(source, out, picture::gdImageCreateFromPcx);
}

int TranceImage(const char *path, FILE *out) {
  switch (ReadFileType(path)) {
    case kPictureGif:
      return CopyFile(path, out);
    case kPictureBmp:
      return RvBmpToGif(path, out);
    case kPicturePcx:
      return RvPcxToGif(path, out);
    default:
      return 0;
  }
}

int RvImageMain() {
  // The program reads no style file: the server's DOCUMENT_ROOT, when it
  // passes one, bounds the pictures it sends.
  const char *path = getenv("PATH_TRANSLATED");
  const char *root = getenv("DOCUMENT_ROOT");
  if (root != nullptr && root[0] != '\0') path = RvPathInTree(path, root);
  struct stat status;
  if (path == nullptr || stat(path, &status) != 0) {
    write_not_found(stdout, "nph-image", getenv("PATH_INFO"));
    return 0;
  }
  write_http_header(stdout, 200, "image/gif");
  TranceImage(path, stdout);
  fflush(stdout);
  return 0;
}
