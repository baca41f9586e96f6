// Shows a text file as a page. Uploaded text is data: its markup characters
// are escaped so that nothing in a file can run in a visitor's browser, and
// everything else (Korean text in EUC-KR, NUL bytes, line ends) passes as is.
#include "viewer/viewer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "cgi/http_header.h"
#include "cgi/regular_file.h"
#include "cgi/utf8_text.h"
#include "cgi/style.h"
#include "cgi/tree_path.h"

namespace {

constexpr std::size_t kStylePathSize = 512;
constexpr std::size_t kBodyAttributeSize = 512;
constexpr std::size_t kBlockSize = 1 << 16;

struct FileCloser {
  void operator()(FILE *f) const { fclose(f); }
};
using FileHolder = std::unique_ptr<FILE, FileCloser>;

const char *markup_reference(unsigned char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    default: return nullptr;
  }
}

// Writes a block, its plain runs whole and its markup characters escaped.
void write_escaped(const unsigned char *block, std::size_t length, FILE *out) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char *reference = markup_reference(block[i]);
    if (reference == nullptr) continue;
    fwrite(block + run_start, 1, i - run_start, out);
    fputs(reference, out);
    run_start = i + 1;
  }
  fwrite(block + run_start, 1, length - run_start, out);
}

}  // namespace

void RvCopyEscapedText(const char *path, FILE *out) {
  if (path == nullptr) return;
  FileHolder in(fopen_regular(path));
  if (!in) return;
  static unsigned char block[kBlockSize];
  std::size_t n;
  while ((n = fread(block, 1, sizeof block, in.get())) > 0) write_escaped(block, n, out);
}

void RvWriteViewerPage(const char *path, FILE *out) {
  fputs("<HTML>\n", out);
  write_page_head(out, RvTextFileCharset(path));
  char attributes[kBodyAttributeSize];
  StyleBodyAttributes(Style, attributes, sizeof attributes);
  fprintf(out, "\n<BODY %s >\n", attributes);
  fputs("<PRE>\n", out);
  RvCopyEscapedText(path, out);
  fputs("</PRE>\n", out);
  fputs("</BODY> </HTML>\n", out);
}

int RvViewerMain() {
  char style_path[kStylePathSize];
  GetStyleFile(style_path, sizeof style_path);
  Style.Load(style_path);
  // A file outside the document tree, or hidden, is answered like a missing
  // one.
  const char *path = RvPathInTree(getenv("PATH_TRANSLATED"), RvDocumentTree(Style.DOCUMENT_ROOT));
  struct stat status;
  if (path == nullptr || stat(path, &status) != 0) {
    write_not_found(stdout, "nph-viewfile", getenv("PATH_INFO"));
    return 0;
  }
  const bool utf8 = strcmp(RvTextFileCharset(path), "UTF-8") == 0;
  write_http_header(stdout, 200, utf8 ? kHtmlUtf8 : kHtmlEucKr);
  RvWriteViewerPage(path, stdout);
  fflush(stdout);
  return 0;
}
