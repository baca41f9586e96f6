// Lists one directory as a table of links, folders first and then by name,
// with a link to the parent folder below the top of the tree. Names are
// data: every name is percent-encoded in a quoted href and escaped in link
// text, a path that does not fit its buffer is left out rather than cut into
// a link to something else, and names beginning with a dot, which the server
// protects, are not listed at all.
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
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cgi/http_header.h"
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
         RvNameText(name, entry->text, sizeof entry->text) >= 0;
}

// An entry's link: the href and the name as its text.
void write_link(const char *href, const char *text) { fprintf(page(), "<a href=\"%s\"> %s </a>\n", href, text); }

// The row's icon: the web server's standard icons (or the link shape's own).
void write_icon(const char *icon) {
  char source[kEntryPathSize];
  if (OutPutLinks->Icon(icon, source, sizeof source) < 0) return;
  fprintf(page(), "<IMG ALIGN=absbottom BORDER=0 SRC=\"%s\" ALT=\"\">", source);
}

void write_folder_row(const char *href, const char *text, const char *icon) {
  put("<tr>\n<td>\n");
  write_icon(icon);
  put("</td>\n<td>\n");
  if (href != nullptr) write_link(href, text);
  put("</td>\n<tr>\n");
}

void write_directory_row(const LinkBase &base, const EntryName &name, const char *file) {
  char href[kHrefSize];
  const bool linked = href_of(RvLinkKind::kFolder, base, name, file, href, sizeof href);
  write_folder_row(linked ? href : nullptr, name.text, "folder.gif");
}

// The row that leads to the folder above dir_path (which is not the top).
void write_parent_row(const LinkBase &base) {
  std::string parent(dir_path);
  parent.pop_back();  // the final "/"
  parent.erase(parent.rfind('/') + 1);
  // The parent as a folder entry of its own parent: "/a/" is "a" in "/".
  std::string above, name;
  if (parent.size() > 1) {
    parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    above = parent.substr(0, slash + 1);
    name = parent.substr(slash + 1);
  }
  char dir[RvHrefSize(kListerValueSize)], encoded[RvHrefSize(kListerValueSize)];
  if (RvEncodeUrlPath(above.c_str(), dir, sizeof dir) < 0 || RvEncodeUrlPath(name.c_str(), encoded, sizeof encoded) < 0)
    return;
  char href[kHrefSize];
  const char *query = base.has_query ? base.query : nullptr;
  const bool linked = OutPutLinks->Href(RvLinkKind::kFolder, dir, encoded, query, nullptr, href, sizeof href) >= 0;
  write_folder_row(linked ? href : nullptr, "..", "back.gif");
}

// The row's first cell: the entry's icon, inside the deletion link where
// the link shape has one (a static copy has none: nothing can be deleted
// from it).
void write_deletion_cell(const LinkBase &base, const EntryName &name, const char *file, const char *icon) {
  put("<tr>\n<td>\n");
  char href[kHrefSize];
  if (href_of(RvLinkKind::kDeletion, base, name, file, href, sizeof href)) {
    fprintf(page(), "<a href=\"%s\">\n", href);
    write_icon(icon);
    put("</a>");
  } else {
    write_icon(icon);
  }
  put("<td>\n");
}

void write_size_and_date(const struct stat &status, const struct tm &changed) {
  fprintf(page(), "<td align=right> %.1fK\n", static_cast<double>(static_cast<float>(status.st_size) / 1024.0f));
  // Two digits of the year, as the format always meant: 26 for 2026.
  fprintf(page(), "<td> %02d/%02d/%02d %02d:%02d \n", changed.tm_year % 100, changed.tm_mon + 1, changed.tm_mday,
         changed.tm_hour, changed.tm_min);
}

void write_document_row(const LinkBase &base, const EntryName &name, const char *full_path,
                        const struct stat &status, const struct tm &changed) {
  write_deletion_cell(base, name, full_path, "layout.gif");
  char href[kHrefSize];
  if (href_of(RvLinkKind::kDocument, base, name, full_path, href, sizeof href)) write_link(href, name.text);
  write_size_and_date(status, changed);
  RvOutPutHeaderInfo(full_path);
}

void write_file_row(const LinkBase &base, const EntryName &name, const char *raw_name, const char *full_path,
                    const struct stat &status, const struct tm &changed) {
  const RvLinkKind kind = IsImageFile(raw_name) ? RvLinkKind::kPicture : RvLinkKind::kFile;
  write_deletion_cell(base, name, full_path, kind == RvLinkKind::kPicture ? "image2.gif" : "text.gif");
  char href[kHrefSize];
  if (href_of(kind, base, name, full_path, href, sizeof href)) write_link(href, name.text);
  write_size_and_date(status, changed);
}

// One entry of the listed folder, with its status.
struct Listed {
  std::string name;
  std::string path;
  struct stat status;
  bool folder;
};

// The entries to list: all but "." and "..", those hidden by a leading dot,
// and those whose path does not fit or whose status cannot be read; folders
// (and links, which are listed as folders) first, then by name.
std::vector<Listed> entries_of(DIR *dir, const char *path) {
  std::vector<Listed> found;
  while (const struct dirent *entry = readdir(dir)) {
    if (RvIsDotName(entry->d_name)) continue;
    char full_path[kEntryPathSize];
    int n = snprintf(full_path, sizeof full_path, "%s/%s", path, entry->d_name);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof full_path) continue;
    Listed listed{entry->d_name, full_path, {}, false};
    if (lstat(full_path, &listed.status) != 0) continue;
    listed.folder = S_ISDIR(listed.status.st_mode) || S_ISLNK(listed.status.st_mode);
    found.push_back(std::move(listed));
  }
  std::sort(found.begin(), found.end(), [](const Listed &a, const Listed &b) {
    return a.folder != b.folder ? a.folder : a.name < b.name;
  });
  return found;
}

void list_entry(const Listed &entry, const LinkBase &base) {
  struct tm changed;
  time_t when = entry.status.st_mtime;
  if (localtime_r(&when, &changed) == nullptr) return;
  EntryName name;
  const char *raw_name = entry.name.c_str();
  const char *full_path = entry.path.c_str();
  if (!make_entry_name(raw_name, &name)) return;
  if (entry.folder)
    write_directory_row(base, name, full_path);
  else if (S_ISREG(entry.status.st_mode) && IsJdxFile(raw_name))
    write_document_row(base, name, full_path, entry.status, changed);
  else if (S_ISREG(entry.status.st_mode))
    write_file_row(base, name, raw_name, full_path, entry.status, changed);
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

// Style file and request values.
void load_request() {
  setvbuf(stdout, nullptr, _IOFBF, kOutputBufferSize);
  char style_path[kRequestValueSize];
  GetStyleFile(style_path, sizeof style_path);
  Style.Load(style_path);
  RvSetRequestValue(CGIPath, Style.CGI_PATH[0] != '\0' ? Style.CGI_PATH : "/cgi-bin");
  RequestFits = set_request_values();
}

// HTTP header and page start.
void start_page() {
  write_http_header(page(), 200, kHtmlEucKr);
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

bool is_folder(const char *path) {
  struct stat status;
  return path != nullptr && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder that PATH_INFO names under the document tree; empty when it
// lies outside, is hidden, or is no folder. PATH_TRANSLATED is not used: the
// server rewrites it to a folder's index page where it has one.
std::string requested_folder() {
  const char *root = RvDocumentTree(Style.DOCUMENT_ROOT);
  if (root == nullptr || root[0] == '\0') return "";
  const char *path_info = getenv("PATH_INFO");
  if (path_info == nullptr) path_info = "";
  const std::string path = std::string(root) + (path_info[0] == '/' ? "" : "/") + path_info;
  const char *inside = RvPathInTree(path.c_str(), root);
  return is_folder(inside) ? path : "";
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
  if (strcmp(dir_path, "/") != 0) write_parent_row(base);
  for (const Listed &entry : entries_of(dir.get(), path)) list_entry(entry, base);
  put("</table>");
  put("</font>");
}

int RvWriteListing(const char *dir_url, const char *path, FILE *out) {
  ListerOutPut = out;
  bool fits = copy_value(dir_path, dir_url, "") && copy_value(query_string, "", "");
  put("<HTML>\n");
  write_page_head(page(), "EUC-KR");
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
  load_request();
  const std::string folder = requested_folder();
  if (folder.empty()) {
    write_not_found(page(), "nph-lsjdx", getenv("PATH_INFO"));
    return 0;
  }
  start_page();
  if (RequestFits) ListJdxFiles(folder.c_str());
  return end_page();
}

int RvUploadListerMain() {
  load_request();
  // The upload folder is the administrator's choice, not the request's: it
  // is listed wherever the style file puts it, and nothing else is opened.
  const bool has_upload = Style.UPLOAD_PATH[0] != '\0';
  if (has_upload && !is_folder(Style.UPLOAD_PATH)) {
    write_not_found(page(), "nph-lsupload", Style.UPLOAD_PATH);
    return 0;
  }
  start_page();
  if (Style.UPLOAD_HEADER[0] != '\0') catfile(Style.UPLOAD_HEADER);
  if (!has_upload)
    put(kNoUploadDirectory);
  else if (RequestFits)
    ListJdxFiles(Style.UPLOAD_PATH);
  if (Style.UPLOAD_FOOTER[0] != '\0') catfile(Style.UPLOAD_FOOTER);
  return end_page();
}
