// Echo of administrator files into the page. Both write through the stdio
// stdout stream so that their bytes land in order with the rest of the page.
#include "cgi/preamble.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cgi/regular_file.h"

namespace {

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};
using FileHolder = std::unique_ptr<FILE, FileCloser>;

// Only a regular file is echoed: a FIFO named as a header would block the
// page, a device would never end it.
FileHolder open_for_reading(const char *path) { return FileHolder(fopen_regular(path)); }

// The path comes from the request, and a file may be named with markup in
// it: written into the page it stays text.
void write_path_escaped(const char *path, FILE *out) {
  for (const char *p = path; *p != '\0'; ++p) {
    switch (*p) {
      case '<': std::fputs("&lt;", out); break;
      case '>': std::fputs("&gt;", out); break;
      case '&': std::fputs("&amp;", out); break;
      case '"': std::fputs("&quot;", out); break;
      default: std::fputc(*p, out);
    }
  }
}

}  // namespace

void write_zel_preamble(const char *path) { write_zel_preamble_to(stdout, path, std::getenv("PATH_INFO")); }

void write_zel_preamble_to(FILE *out, const char *path, const char *path_info) {
  FileHolder in = open_for_reading(path);
  if (!in) return;
  if (path_info == nullptr) path_info = "";
  bool after_percent = false;
  int c;
  while ((c = std::fgetc(in.get())) != EOF) {
    if (c == '%') {
      if (after_percent) std::fputc('%', out);
      after_percent = !after_percent;
    } else if (c == 's' && after_percent) {
      write_path_escaped(path_info, out);
      after_percent = false;
    } else {
      // A "%" before any other byte is dropped.
      std::fputc(c, out);
      after_percent = false;
    }
  }
}

void catfile(const char *path) {
  FileHolder in = open_for_reading(path);
  if (!in) return;
  char block[4096];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in.get())) > 0)
    std::fwrite(block, 1, n, stdout);
}
