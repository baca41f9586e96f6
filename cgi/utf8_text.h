// Texts in UTF-8 among the pages' EUC-KR: file names stored by today's
// systems, and text files written in UTF-8.
#pragma once
#include <cstddef>

// Checks UTF-8 piece by piece: shortest forms only, no surrogates, nothing
// above U+10FFFF, and no character left open at the end.
class RvUtf8Check {
 public:
  void Add(const unsigned char *bytes, std::size_t n);
  // Valid UTF-8 so far, ending on a character's boundary.
  bool Valid() const { return valid_ && pending_ == 0; }
  // A byte was seen that no UTF-8 text holds there.
  bool Broken() const { return !valid_; }
  // Holds a byte above 127.
  bool Wide() const { return wide_; }

 private:
  bool valid_ = true;
  bool wide_ = false;
  int pending_ = 0;                        // continuation bytes still expected
  unsigned int low_ = 0x80, high_ = 0xBF;  // range of the next continuation byte
};

// True when text is valid UTF-8 and holds a character beyond ASCII.
bool RvIsWideUtf8(const char *text);

// "UTF-8" when the regular file at path is valid UTF-8 and not plain ASCII
// (judged on its first 4 MiB), else "EUC-KR", the pages' own code. A file
// that cannot be read, or is no regular file, is "EUC-KR".
const char *RvTextFileCharset(const char *path);

