// The style file: a forgiving word-and-value file read by every CGI program.
#pragma once
#include <cstddef>

constexpr std::size_t kStyleFieldSize = 256;

// Low-level readers on an open file descriptor, one byte per read call (so
// the descriptor stands right after what they consumed).
class File {
 public:
  static bool is_not_char(int c);
  static int readchar(int fd, char *buf);
  static int readitem(int fd, char *buf);
  static int readafterline(int fd, char *buf);
  static int skipafterline(int fd, char *buf);
};

class CGIStyle {
 public:
  // Word classes returned by CheckWord.
  enum { kNotKey = -1, kSectionMark = -2, kSectionWord = -3 };

  char DOCUMENT_ROOT[kStyleFieldSize] = "";
  char CGI_PATH[kStyleFieldSize] = "";
  char IMAGE_PATH[kStyleFieldSize] = "";
  char BACKGROUND[kStyleFieldSize] = "";
  char BGCOLOR[kStyleFieldSize] = "";
  char TEXT[kStyleFieldSize] = "";
  char LINK[kStyleFieldSize] = "";
  char VLINK[kStyleFieldSize] = "";
  char ALINK[kStyleFieldSize] = "";
  char HEADER[kStyleFieldSize] = "";
  char FOOTER[kStyleFieldSize] = "";
  char UPLOAD_PATH[kStyleFieldSize] = "";
  char UPLOAD_HEADER[kStyleFieldSize] = "";
  char UPLOAD_FOOTER[kStyleFieldSize] = "";
  // What becomes of markup in documents' hidden comments: "safe" (filtered,
  // also when empty), "raw" or "text".
  char HIDDEN_HTML[kStyleFieldSize] = "";
  // The Content-Security-Policy of every page; the kit's default when empty.
  char CSP[kStyleFieldSize] = "";

  // Returns -1 when the file cannot be opened (record untouched), else 0.
  int Load(const char *path);
  // Returns the field index 0..15 for a key, or one of the word classes above.
  static int CheckWord(const char *word);
  // Field by index 0..15 (the order of the keys), null outside.
  char *Field(int index);
};

extern CGIStyle Style;

// Writes the style file's path into buf: $ZELCGI_STY when set and not empty,
// else "/etc/zelcgi.sty". A path that does not fit leaves buf empty.
void GetStyleFile(char *buf, std::size_t size);

// Appends " BACKGROUND=..." ... " ALINK=..." for every non-empty colour field,
// cut at the buffer's end.
void StyleBodyAttributes(const CGIStyle &style, char *buf, std::size_t size);
