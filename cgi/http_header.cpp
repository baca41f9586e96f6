#include "cgi/http_header.h"

void (*RvPageHeadLines)(FILE *out, const char *charset) = nullptr;

namespace {

const char *reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "";
  }
}

}  // namespace

void write_http_header(FILE *out, int status, const char *content_type, bool reason_phrase) {
  const char *reason = reason_phrase ? reason_of(status) : "";
  fprintf(out, "HTTP/1.0 %d%s%s\n", status, reason[0] != '\0' ? " " : "", reason);
  fprintf(out, "Content-type: %s\n\n", content_type);
}

void log_request_problem(const char *program, const char *path, const char *why) {
  fprintf(stderr, "%s: ", program);
  if (path == nullptr) path = "(no path)";
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p != '\0'; ++p) {
    if (*p < 0x20 || *p > 0x7E || *p == '\\')
      fprintf(stderr, "\\x%02X", *p);
    else
      fputc(*p, stderr);
  }
  fprintf(stderr, ": %s\n", why);
  fflush(stderr);
}

void write_not_found(FILE *out, const char *program, const char *path) {
  write_http_header(out, 404, kHtmlEucKr);
  fputs("<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY>Not Found</BODY></HTML>\n", out);
  fflush(out);
  log_request_problem(program, path, "not found");
}

void write_page_head(FILE *out, const char *charset) {
  if (RvPageHeadLines == nullptr) return;
  fputs("<HEAD>\n", out);
  RvPageHeadLines(out, charset);
  fputs("</HEAD>\n", out);
}
