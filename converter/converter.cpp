#include "converter/converter.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cgi/cgi_args.h"
#include "cgi/http_header.h"
#include "cgi/regular_file.h"
#include "cgi/style.h"
#include "cgi/tree_path.h"
#include "reader/container.h"
#include "writer/output.h"
#include "writer/state.h"

namespace {

constexpr int kMaxArguments = 96;

// "zelcgi.sty에서 DOCUMENT ROOT를 찾을 수 없습니다!" in EUC-KR: the style
// file names no document tree.
constexpr const char *kNoDocumentRoot =
    "zelcgi.sty\xBF\xA1\xBC\xAD DOCUMENT ROOT\xB8\xA6 \xC3\xA3\xC0\xBB \xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9!\n";

// Closes the file however the pass ends.
struct FileCloser {
  FILE *file;
  ~FileCloser() {
    if (file != nullptr) fclose(file);
  }
};

void set_scan_pass() {
  RvOutPutEmbeddedPicture = 1;
  OutPutFilter = 0;
  OutPutHeader = 0;
  OutPutCharInfo = 0;
  OutPutCharAttr = 0;
  OutPutRearInfo = 1;
  ScanHyperTextInfo = 1;
  ExternGlobalCheckFirstScan = 1;
}

void set_output_pass() {
  RvOutPutEmbeddedPicture = 0;
  OutPutFilter = 1;
  OutPutHeader = 1;
  OutPutCharInfo = 1;
  OutPutCharAttr = 1;
  OutPutRearInfo = 0;
  ScanHyperTextInfo = 0;
  ExternGlobalCheckFirstScan = 0;
}

int convert_once(const char *path) {
  FileCloser document{fopen_regular(path)};
  if (document.file == nullptr) return 0;
  return ConvertJdx2JDXML(document.file);
}

void read_mode_argument() {
  entry entries[kMaxArguments];
  int count = retrieve_arguments(entries, kMaxArguments);
  for (int i = 0; i < count; ++i)
    if (strcmp(entries[i].name, "mode") == 0) RvSetRequestValue(JDXMode, entries[i].value);
  free_arguments(entries, count);
}

void set_document_path(const char *path_info) {
  RvSetRequestValue(JDXFile, path_info);
  RvSetRequestValue(JDXPath, path_info);
  char *slash = strrchr(JDXPath, '/');
  if (slash != nullptr)
    slash[1] = '\0';
  else
    RvSetRequestValue(JDXPath, "/");
}

// The query as the request gave it, escaped for the links that hand it on.
void set_query() {
  const char *query = getenv("QUERY_STRING");
  if (query == nullptr || strlen(query) >= kRequestValueSize / 3 ||
      RvEncodeQueryString(query, JDXQuery, kRequestValueSize) < 0)
    JDXQuery[0] = '\0';
}

// PATH_TRANSLATED when it names something inside the tree that exists and
// is not hidden; null otherwise.
const char *requested_document() {
  const char *path = RvPathInTree(getenv("PATH_TRANSLATED"), Document_Root);
  struct stat status;
  return path != nullptr && stat(path, &status) == 0 ? path : nullptr;
}

}  // namespace

int RvConvertDocument(const char *path, FILE *out) {
  OutPutFilePoint = out;
  WriteCharCode = 1;
  ExternGlobalCheckPlugIn = strcasecmp(JDXMode, "para") == 0 ? 0 : 1;
  // The lister's switch: a process that also lists folders (the exporter)
  // has it on from its last listing.
  RvOutPutSummaryInfo = 0;
  set_scan_pass();
  int outcome = kConvertUnreadable;
  // A missing path is answered like an unreadable document: an empty body.
  if (path != nullptr && convert_once(path)) {
    set_output_pass();
    outcome = convert_once(path) ? kConvertWhole : kConvertCut;
  }
  RvFreeHyperText();
  RvFreeStyleTags();
  fflush(OutPutFilePoint);
  return outcome;
}

void RvHtml2Jdx(const char *path) { RvConvertDocument(path, stdout); }

int RvConverterMain() {
  char style_path[kRequestValueSize];
  GetStyleFile(style_path, sizeof style_path);
  Style.Load(style_path);
  if (Style.DOCUMENT_ROOT[0] == '\0') {
    write_http_header(stdout, 200, "text/text");
    fputs(kNoDocumentRoot, stdout);
    fflush(stdout);
    return 1;
  }
  RvSetRequestValue(Document_Root, Style.DOCUMENT_ROOT);
  RvSetRequestValue(CGIPath, Style.CGI_PATH[0] != '\0' ? Style.CGI_PATH : "/cgi-bin");
  RvSetRequestValue(IMAGEPath, Style.IMAGE_PATH[0] != '\0' ? Style.IMAGE_PATH : "/tmp");
  OutPutHiddenMarkup = ParseHiddenMarkup(Style.HIDDEN_HTML);
  read_mode_argument();
  set_query();
  const char *path_info = getenv("PATH_INFO");
  set_document_path(path_info);
  const char *document = requested_document();
  if (document == nullptr) {
    write_not_found(stdout, "nph-jdx2html", path_info);
    return 0;
  }
  // The status line carries no reason phrase, as it always has.
  write_http_header(stdout, 200, kHtmlEucKr, false);
  fflush(stdout);
  if (RvConvertDocument(document, stdout) == kConvertUnreadable)
    log_request_problem("nph-jdx2html", path_info, "not a readable JDX document");
  return 0;
}
