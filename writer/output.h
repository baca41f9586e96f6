// The HTML writer's program-wide switches, request values and output routines.
#pragma once
#include <cstdint>
#include <cstdio>

#include "cgi/links.h"
#include "markup/markup_filter.h"

// Output switches, set by the program before each pass (1 = on).
extern FILE *OutPutFilePoint;  // destination; standard output when null
extern int OutPutFilter;       // ordinary output is written
extern int OutPutHeader;       // HEAD and TITLE are written
extern int OutPutCharInfo;     // font size and colour changes are written
extern int OutPutCharAttr;     // attribute tags are written
extern int WriteCharCode;      // 1: text is converted to KS C 5601 (EUC-KR)
extern int ExternGlobalCheckFirstScan;  // the current pass is the scan pass
extern int ExternGlobalCheckPlugIn;     // 1: preformatted mode, 0: paragraph mode
extern int RvOutPutSummaryInfo;         // the summary is written as two table cells
// What becomes of hidden comments' markup (the style file's HIDDEN_HTML):
// filtered by default.
extern HiddenMarkup OutPutHiddenMarkup;

// Request values of the converter, read by the writer for links and pictures.
constexpr int kRequestValueSize = 512;
extern char Document_Root[kRequestValueSize];
extern char CGIPath[kRequestValueSize];
extern char IMAGEPath[kRequestValueSize];
extern char JDXFile[kRequestValueSize];
extern char JDXPath[kRequestValueSize];
extern char JDXMode[kRequestValueSize];
// The request's query, escaped for an attribute, handed on by the links to
// other documents so that a reader stays in the mode chosen; empty when none.
extern char JDXQuery[kRequestValueSize];

// What the page's links look like: the CGI programs' URLs (RvCgiLinks on
// CGIPath) unless a program sets another shape, as the exporter does.
extern const RvLinkShape *OutPutLinks;
// The document's path as "%s" of the HEADER and FOOTER files stands for it:
// PATH_INFO from the environment while this is null.
extern const char *OutPutPathInfo;
// The stream the page goes to: OutPutFilePoint, or standard output.
FILE *RvOutputStream();

// Copies src into a request value, cut at the buffer's end.
void RvSetRequestValue(char *dest, const char *src);

constexpr int kFormatBufSize = 2048;

int emit(const char *text);
int emitBytes(const char *text, std::size_t length);
int out(const char *text);
// Hidden-comment text: written in the output pass only, whatever
// OutPutFilter is, as OutPutHiddenMarkup says.
int outHidden(const char *text);
// The hidden comments of a document are one stream to the filter: it starts
// afresh with each document, and at the end of the body a tag still open is
// dropped.
void RvResetHiddenMarkup();
void RvFinishHiddenMarkup();
int outf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int outfKs(const char *format, ...) __attribute__((format(printf, 1, 2)));
int outChar(unsigned short code, int mode);
// Writes at most max characters of a zero-terminated document string.
int outText(const uint16_t *codes, int max);
// The same inside an attribute value: the double quote is escaped as well.
int outAttrText(const uint16_t *codes, int max);

// Copies a Johab byte text with '"', '<', '>' and '&' escaped, so that it can
// stand inside a double-quoted attribute; two-byte characters pass whole. Cut
// at the buffer's end, never inside an escape or a character.
void RvEscapeAttribute(const char *text, char *dest, std::size_t size);
// The same for a URL path taken byte for byte: bytes above 127 and "%", "#"
// and "?" are written as "%XX" (upper-case hexadecimal).
void RvEscapeUrlAttribute(const char *text, char *dest, std::size_t size);
