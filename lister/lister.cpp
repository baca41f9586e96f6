// Lists one directory as a table of links. Entries are written in the order
// the directory returns them; names are data, so every name is percent-encoded
// in an href and escaped in link text, and a path that does not fit its buffer
// is left out rather than cut into a link to something else.
#include "lister/lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "cgi/csp.h"
#include "cgi/page_head.h"
#include "cgi/preamble.h"
#include "cgi/style.h"
#include "cgi/tree_path.h"
#include "lister/link_text.h"
#include "reader/container.h"
#include "writer/output.h"

char dir_path[kListerValueSize];
char query_string[kListerValueSize];
FILE *ListerOutPut = nullptr;

namespace {

constexpr std::size_t kEntryPathSize = 512;
constexpr std::size_t kBodyAttributeSize = 512;
// The header and the summary: all a summary-only read takes from a document.
constexpr std::size_t kSummaryReadSize = 158 + 1008;
constexpr std::size_t kOutputBufferSize = 1 << 16;

// "upload 디렉토리가 없습니다!" in EUC-KR: the style file names no upload
// directory.
constexpr const char *kNoUploadDirectory =
    "upload \xB5\xF0\xB7\xBA\xC5\xE4\xB8\xAE\xB0\xA1 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9!\n";

constexpr const char *kDocumentExtensions[] = {".jdx", ".frm"};
constexpr const char *kPictureExtensions[] = {".gif", ".bmp", ".pcx", ".jpeg"};

// Set when PATH_INFO and QUERY_STRING fit their buffers; otherwise no
// directory is listed, since every link would carry a cut value.
bool RequestFits = false;

struct DirCloser {
  void operator()(DIR *d) const { closedir(d); }
};
using DirHolder = std::unique_ptr<DIR, DirCloser>;

struct FileCloser {
  void operator()(FILE *f) const { fclose(f); }
};
using FileHolder = std::unique_ptr<FILE, FileCloser>;

template <std::size_t N>
int extension_in(const char *name, const char *const (&extensions)[N]) {
  const char *dot = name != nullptr ? strchr(name, '.') : nullptr;
  if (dot == nullptr) return 0;
  for (const char *e : extensions)
    if (strcasecmp(dot, e) == 0) return 1;
  return 0;
}

FILE *page() { return ListerOutPut != nullptr ? ListerOutPut : stdout; }

void put(const char *text) { fputs(text, page()); }

// The parts of every link that stay the same from row to row.
struct LinkBase {
  char dir[RvHrefSize(kListerValueSize)];
  char query[RvHrefSize(kListerValueSize)];
  bool has_query;
};

// One entry's name as an href segment and as link text.
struct EntryName {
  char href[RvHrefSize(kEntryPathSize)];
  char text[RvLinkTextSize(kEntryPathSize)];
};

// The href of an entry, as the link shape has it; false when it has none.
constexpr std::size_t kHrefSize = 2 * RvHrefSize(kEntryPathSize) + RvHrefSize(kListerValueSize) + 512;

bool href_of(RvLinkKind kind, const LinkBase &base, const EntryName &name, const char *file, char *href,
             std::size_t size) {
  const bool hands_on = kind == RvLinkKind::kFolder || kind == RvLinkKind::kDocument;
  return OutPutLinks->Href(kind, base.dir, name.href, hands_on && base.has_query ? base.query : nullptr, file,
                           href, size) >= 0;
}

bool make_link_base(LinkBase *base) {
  base->has_query = query_string[0] != '\0';
  return RvEncodeUrlPath(dir_path, base->dir, sizeof base->dir) >= 0 &&
         RvEncodeQueryString(query_string, base->query, sizeof base->query) >= 0;
}

bool make_entry_name(const char *name, EntryName *entry) {
  return RvEncodeUrlPath(name, entry->href, sizeof entry->href) >= 0 &&
         RvEscapeLinkText(name, entry->text, sizeof entry->text) >= 0;
}

// An entry's link: the href and the name as its text.
void write_link(const char *href, const EntryName &name) { fprintf(page(), "<a href=%s> %s </a>\n", href, name.text); }

void write_directory_row(const LinkBase &base, const EntryName &name, const char *file) {
  put("<tr>\n<td>\n<IMG ALIGN=absbottom BORDER=0 SRC=internal-gopher-menu></td>\n<td>\n");
  char href[kHrefSize];
  if (href_of(RvLinkKind::kFolder, base, name, file, href, sizeof href)) write_link(href, name);
  put("</td>\n<tr>\n");
}

// The row's first cell: the deletion link, where the link shape has one (a
// static copy has none: nothing can be deleted from it).
void write_deletion_cell(const LinkBase &base, const EntryName &name, const char *file) {
  put("<tr>\n<td>\n");
  char href[kHrefSize];
  if (href_of(RvLinkKind::kDeletion, base, name, file, href, sizeof href)) {
    fprintf(page(), "<a href=%s>\n", href);
    put("<IMG ALIGN=absbottom BORDER=0 SRC=internal-gopher-unknown></a>");
  }
  put("<td>\n");
}

void write_size_and_date(const struct stat &status, const struct tm &changed) {
  fprintf(page(), "<td align=right> %.1fK\n", static_cast<double>(static_cast<float>(status.st_size) / 1024.0f));
  fprintf(page(), "<td> %02d/%02d/%02d %02d:%02d \n", changed.tm_year, changed.tm_mon + 1, changed.tm_mday,
         changed.tm_hour, changed.tm_min);
}

void write_document_row(const LinkBase &base, const EntryName &name, const char *full_path,
                        const struct stat &status, const struct tm &changed) {
  write_deletion_cell(base, name, full_path);
  char href[kHrefSize];
  if (href_of(RvLinkKind::kDocument, base, name, full_path, href, sizeof href)) write_link(href, name);
  write_size_and_date(status, changed);
  RvOutPutHeaderInfo(full_path);
}

void write_file_row(const LinkBase &base, const EntryName &name, const char *raw_name, const char *full_path,
                    const struct stat &status, const struct tm &changed) {
  write_deletion_cell(base, name, full_path);
  const RvLinkKind kind = IsImageFile(raw_name) ? RvLinkKind::kPicture : RvLinkKind::kFile;
  char href[kHrefSize];
  if (href_of(kind, base, name, full_path, href, sizeof href)) write_link(href, name);
  write_size_and_date(status, changed);
}

void list_entry(const char *dir, const char *raw_name, const LinkBase &base) {
  char full_path[kEntryPathSize];
  int n = snprintf(full_path, sizeof full_path, "%s/%s", dir, raw_name);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof full_path) return;
  struct stat status;
  if (lstat(full_path, &status) != 0) return;
  struct tm changed;
  time_t when = status.st_mtime;
  if (localtime_r(&when, &changed) == nullptr) return;
  EntryName name;
  if (!make_entry_name(raw_name, &name)) return;
  if (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))
    write_directory_row(base, name, full_path);
  else if (S_ISREG(status.st_mode) && IsJdxFile(raw_name))
    write_document_row(base, name, full_path, status, changed);
  else if (S_ISREG(status.st_mode))
    write_file_row(base, name, raw_name, full_path, status, changed);
}

// Reads the start of a file into buf and returns the bytes read. The file is
// opened without waiting: a pipe put in place of a listed file gives no bytes
// instead of blocking the listing.
std::size_t read_start(const char *path, char *buf, std::size_t size) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buf + got, size - got);
    if (n > 0)
      got += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  close(fd);
  return got;
}

void set_summary_switches() {
  OutPutFilePoint = page();
  WriteCharCode = 1;
  ExternGlobalCheckPlugIn = 0;
  ExternGlobalCheckFirstScan = 0;
  OutPutFilter = 0;
  OutPutHeader = 0;
  OutPutCharInfo = 0;
  OutPutCharAttr = 0;
  OutPutRearInfo = 0;
  ScanHyperTextInfo = 0;
  RvOutPutEmbeddedPicture = 0;
  RvOutPutSummaryInfo = 1;
}

// Copies an environment value; false when it does not fit (the buffer is
// then empty).
bool copy_value(char *dest, const char *value, const char *suffix) {
  int n = snprintf(dest, kListerValueSize, "%s%s", value, suffix);
  if (n >= 0 && n < kListerValueSize) return true;
  dest[0] = '\0';
  return false;
}

bool set_request_values() {
  const char *path_info = getenv("PATH_INFO");
  if (path_info == nullptr) path_info = "";
  std::size_t length = strlen(path_info);
  bool ends_in_slash = length > 0 && path_info[length - 1] == '/';
  const char *query = getenv("QUERY_STRING");
  bool path_fits = copy_value(dir_path, path_info, ends_in_slash ? "" : "/");
  bool query_fits = copy_value(query_string, query != nullptr ? query : "", "");
  return path_fits && query_fits;
}

// Style file, HTTP header, request values, page start.
void start_page() {
  setvbuf(stdout, nullptr, _IOFBF, kOutputBufferSize);
  char style_path[kRequestValueSize];
  GetStyleFile(style_path, sizeof style_path);
  Style.Load(style_path);
  RvSetRequestValue(CGIPath, Style.CGI_PATH[0] != '\0' ? Style.CGI_PATH : "/cgi-bin");
  put("HTTP/1.0 200 OK\n");
  put("Content-type: text/html\n");
  write_csp_header(page());
  put("\n");
  RequestFits = set_request_values();
  put("<HTML>\n");
  char attributes[kBodyAttributeSize];
  StyleBodyAttributes(Style, attributes, sizeof attributes);
  fprintf(page(), "\n<BODY %s >\n", attributes);
}

int end_page() {
  put("</BODY>\n");
  put("</HTML>\n");
  fflush(page());
  return 0;
}

// A folder outside the document tree is answered like one that cannot be
// opened.
void list_if_request_fits(const char *path) {
  if (RequestFits) ListJdxFiles(RvPathInTree(path, RvDocumentTree(Style.DOCUMENT_ROOT)));
}

}  // namespace

int IsJdxFile(const char *name) { return extension_in(name, kDocumentExtensions); }

int IsImageFile(const char *name) { return extension_in(name, kPictureExtensions); }

void RvOutPutHeaderInfo(const char *path) {
  set_summary_switches();
  if (path == nullptr) return;
  // The summary-only read needs the header and the summary and nothing more:
  // one read call takes them, and the reader works on the bytes in memory.
  // Declared before the stream so that the stream is closed first.
  char start[kSummaryReadSize];
  std::size_t length = read_start(path, start, sizeof start);
  if (length == 0) return;
  FileHolder document(fmemopen(start, length, "rb"));
  if (document) ConvertJdx2JDXML(document.get());
}

void ListJdxFiles(const char *path) {
  if (path == nullptr) return;
  DirHolder dir(opendir(path));
  if (!dir || access(path, X_OK) != 0) return;
  LinkBase base;
  if (!make_link_base(&base)) return;
  put("<font SIZE=-1>\n");
  put("<table border=0 cellspacing=1>\n");
  put("<tr>\n");
  while (const struct dirent *entry = readdir(dir.get())) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    list_entry(path, entry->d_name, base);
  }
  put("</table>");
  put("</font>");
}

int RvWriteListing(const char *dir_url, const char *path, FILE *out) {
  ListerOutPut = out;
  bool fits = copy_value(dir_path, dir_url, "") && copy_value(query_string, "", "");
  put("<HTML>\n");
  if (page_head_extra_wanted()) {
    put("<HEAD>\n");
    write_page_head_extra(page());
    put("</HEAD>\n");
  }
  char attributes[kBodyAttributeSize];
  StyleBodyAttributes(Style, attributes, sizeof attributes);
  fprintf(page(), "\n<BODY %s >\n", attributes);
  if (fits) ListJdxFiles(path);
  put("</BODY>\n");
  put("</HTML>\n");
  int written = fflush(out) == 0 && !ferror(out);
  ListerOutPut = nullptr;
  return fits && written;
}

int RvListerMain() {
  start_page();
  list_if_request_fits(getenv("PATH_TRANSLATED"));
  return end_page();
}

int RvUploadListerMain() {
  start_page();
  if (Style.UPLOAD_HEADER[0] != '\0') catfile(Style.UPLOAD_HEADER);
  // The upload folder is the administrator's choice, not the request's: it
  // is listed wherever the style file puts it, and nothing else is opened.
  if (Style.UPLOAD_PATH[0] != '\0') {
    if (RequestFits) ListJdxFiles(Style.UPLOAD_PATH);
  }
  else
    put(kNoUploadDirectory);
  if (Style.UPLOAD_FOOTER[0] != '\0') catfile(Style.UPLOAD_FOOTER);
  return end_page();
}
