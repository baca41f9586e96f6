// The picture program: sends a GIF, BMP or PCX picture to the browser as GIF.
#pragma once
#include <cstdio>

enum PictureType {
  kPictureUnreadable = -1,  // no path, or the file cannot be opened
  kPictureNone = 0,         // shorter than 30 bytes, or of another kind
  kPictureGif = 1,
  kPictureBmp = 2,
  kPicturePcx = 3,
};

// Decides the picture's type from its first 30 bytes.
PictureType ReadFileType(const char *path);

// Writes the picture at path to out as GIF data: a GIF file as it is, a BMP
// or PCX picture converted. Anything else writes nothing. Returns 1 when
// something was written, 0 otherwise.
int TranceImage(const char *path, FILE *out);

// Read the picture with the BMP or PCX reader and write it to out as an
// interlaced GIF, made in memory. Return 1 when the GIF was written, 0 when
// nothing was (the reason is on standard error).
int RvBmpToGif(const char *source, FILE *out);
int RvPcxToGif(const char *source, FILE *out);

// The whole program: the header lines, then the picture named by
// PATH_TRANSLATED. Returns the process's exit status.
int RvImageMain();
