// The head of every answer of the CGI programs, which run in non-parsed-header
// mode and write their own status line. Header lines end in one line feed.
#pragma once
#include <cstdio>

// Pages are written in EUC-KR; a text file shown whole in UTF-8 is the one
// exception (the viewer's).
constexpr const char *kHtmlEucKr = "text/html; charset=EUC-KR";
constexpr const char *kHtmlUtf8 = "text/html; charset=UTF-8";

// Writes the status line ("HTTP/1.0 200 OK", "HTTP/1.0 404 Not Found"; the
// bare code when reason_phrase is false), the Content-type line and the
// empty line that ends the header.
void write_http_header(FILE *out, int status, const char *content_type, bool reason_phrase = true);

// The answer for a path that does not exist or that the programs refuse: a
// 404 with a one-line page. One line goes to standard error too, which the
// server puts into its error log with the request.
void write_not_found(FILE *out, const char *program, const char *path);

// Writes "program: path: why" as one line on standard error, the path's
// control bytes and bytes above 126 written as "\xNN" so that a request
// cannot forge lines of the log.
void log_request_problem(const char *program, const char *path, const char *why);

// Lines that every page's HEAD carries besides its own, for pages served
// without an HTTP header (the exporter's static pages); null for the CGI
// programs, whose header says the same.
extern void (*RvPageHeadLines)(FILE *out, const char *charset);

// "<HEAD>\n", the lines above and "</HEAD>\n", for pages that have no HEAD
// of their own; nothing while there are no such lines.
void write_page_head(FILE *out, const char *charset);
