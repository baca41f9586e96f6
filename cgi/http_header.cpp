/*
 * Writes an answer's status line, Content-type line and policy line, the 404 page, and one-line
 * problem reports on standard error; RvPageHeadLines stays null until a program sets it.
 */
#include "cgi/http_header.h"

#include <unistd.h>

#include <cstring>

#include "cgi/csp.h"

void (*RvPageHeadLines)(FILE *out, const char *charset) = nullptr;

namespace {

// A log line, with the path cut where it would not fit.
constexpr std::size_t kLogLineSize = 2048;

// Only 200 and 404 have phrases: for 500 the line is "HTTP/1.0 500" with no trailing blank.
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
  fprintf(out, "Content-type: %s\n", content_type);
  write_csp_header(out);
  fputs("\n", out);
}

void log_request_problem(const char *program, const char *path, const char *why) {
  // One write, so that the server logs one line, not one per piece.
  char line[kLogLineSize];
  std::size_t n = 0;
  auto put = [&](const char *text, std::size_t length) {
    // Each piece is clamped to the room left before the last byte, which stays free for the line
    // feed; once the buffer is full, later pieces add nothing.
    if (length > sizeof line - 1 - n) length = sizeof line - 1 - n;
    std::memcpy(line + n, text, length);
    n += length;
  };
  put(program, std::strlen(program));
  put(": ", 2);
  if (path == nullptr) path = "(no path)";
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p != '\0'; ++p) {
    char escaped[5];
    // The backslash is escaped too, so a path holding a literal "\x41" cannot pass for an escape;
    // a line feed becomes "\x0A".
    const bool plain = *p >= 0x20 && *p <= 0x7E && *p != '\\';
    if (plain)
      put(reinterpret_cast<const char *>(p), 1);
    else
      put(escaped, static_cast<std::size_t>(std::snprintf(escaped, sizeof escaped, "\\x%02X", *p)));
  }
  put(": ", 2);
  put(why, std::strlen(why));
  // The line feed always fits: a long path is cut before it.
  line[n++] = '\n';
  // Earlier stdio output on stderr goes out first, ahead of this raw write.
  fflush(stderr);
  for (std::size_t done = 0; done < n;) {
    ssize_t w = write(STDERR_FILENO, line + done, n - done);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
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
