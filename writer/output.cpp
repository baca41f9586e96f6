/*
 * Every piece of page text goes through these routines to one stream, OutPutFilePoint or standard
 * output. Ordinary text from out, outf, outfKs, outAttrText, and outChar outside hidden comments
 * is written only while OutPutFilter is 1. Hidden-comment text is written only outside the scan
 * pass: raw, escaped or through the markup filter, as OutPutHiddenMarkup says. character_text
 * turns one document character into its HTML bytes, and escape_into prepares byte strings for
 * attribute values and URLs.
 */
#include "writer/output.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "reader/charconv.h"
#include "writer/state.h"

FILE *OutPutFilePoint = nullptr;
int OutPutFilter = 0;
int OutPutHeader = 0;
int OutPutCharInfo = 0;
int OutPutCharAttr = 0;
int WriteCharCode = 0;
int ExternGlobalCheckFirstScan = 1;
int ExternGlobalCheckPlugIn = 0;
int RvOutPutSummaryInfo = 0;
HiddenMarkup OutPutHiddenMarkup = HiddenMarkup::kSafe;

char Document_Root[kRequestValueSize];
char CGIPath[kRequestValueSize];
char IMAGEPath[kRequestValueSize];
char JDXFile[kRequestValueSize];
char JDXPath[kRequestValueSize];
char JDXMode[kRequestValueSize];
char JDXQuery[kRequestValueSize];

namespace {
// The default link shape, built on CGIPath; OutPutLinks points at it until a program sets another.
const RvCgiLinks CgiLinks(CGIPath);
}  // namespace
const RvLinkShape *OutPutLinks = &CgiLinks;
const char *OutPutPathInfo = nullptr;

FILE *RvOutputStream() { return OutPutFilePoint != nullptr ? OutPutFilePoint : stdout; }

void RvSetRequestValue(char *dest, const char *src) {
  // A null source stores an empty value; snprintf keeps at most kRequestValueSize-1 bytes and
  // always ends with a zero.
  snprintf(dest, kRequestValueSize, "%s", src != nullptr ? src : "");
}

namespace {

FILE *destination() { return RvOutputStream(); }

// Box-drawing characters outside KS C 5601, written as ASCII.
struct LineDrawing {
  unsigned short code;
  char ascii;
};

// Searched in order by line_drawing, whose 0 means the code is not listed, so no entry may map to
// the zero character.
constexpr LineDrawing kLineDrawing[] = {
    {0x3013, '+'}, {0x3014, '+'}, {0x3015, '+'}, {0x3016, '+'},  // corners
    {0x3018, '+'}, {0x3019, '+'}, {0x301A, '+'}, {0x301B, '+'},  // tees
    {0x303F, '+'}, {0x3041, '+'}, {0x3045, '+'}, {0x3047, '+'},  // crossings
    {0x301C, '-'}, {0x3027, '-'}, {0x3032, '-'}, {0x3048, '-'},  // horizontal lines
    {0x301D, '|'}, {0x3049, '|'},                                // vertical lines
    {0x3053, '='},                                               // double horizontal line
};

char line_drawing(unsigned short code) {
  for (const LineDrawing &l : kLineDrawing)
    if (l.code == code) return l.ascii;
  return 0;
}

// The word processor's syllable of an initial ㅎ, the old vowel ㆍ and the
// final ㄴ has no KS C 5601 code: it is spelled with conjoining letters.
constexpr unsigned short kOldSyllableHaN = 0xD3C5;
constexpr const char *kOldSyllableHaNText = "&#4370;&#4510;&#4523;";

// The HTML text of one document character, in buf; returns its length.
int character_text(unsigned short code, int mode, bool raw_markup, char *buf, std::size_t size,
                   bool attribute = false) {
  // The order matters. The double quote is escaped only in attributes, and markup characters
  // unless raw_markup is set, which leaves hidden-comment markup to the hidden policy. Then come
  // KS C 5601 codes, box drawing, JohabLetterToKs, the one old syllable and
  // JohabSyllableToUnicode. Last, the code itself is written as a decimal reference, so 0x1234
  // becomes "&#4660;".
  if (attribute && code == '"') return snprintf(buf, size, "&quot;");
  if (!raw_markup) {
    if (code == '<') return snprintf(buf, size, "&lt;");
    if (code == '>') return snprintf(buf, size, "&gt;");
    if (code == '&') return snprintf(buf, size, "&amp;");
  }
  if (isValidKsCode(code)) {
    unsigned short r = CharJdx2Asc(code, mode);
    // A CharJdx2Asc result below 128 is one ASCII byte; otherwise the high byte goes first, so
    // 0xB0A1 is written as the bytes 0xB0 0xA1.
    if (r < 128) {
      buf[0] = static_cast<char>(r);
      return 1;
    }
    buf[0] = static_cast<char>(r >> 8);
    buf[1] = static_cast<char>(r & 0xFF);
    return 2;
  }
  if (char c = line_drawing(code)) {
    buf[0] = c;
    return 1;
  }
  if (unsigned short ks = JohabLetterToKs(code)) {
    buf[0] = static_cast<char>(ks >> 8);
    buf[1] = static_cast<char>(ks & 0xFF);
    return 2;
  }
  if (code == kOldSyllableHaN) return snprintf(buf, size, "%s", kOldSyllableHaNText);
  // A modern syllable outside KS C 5601: the browser needs its Unicode value.
  if (unsigned int u = JohabSyllableToUnicode(code)) return snprintf(buf, size, "&#%u;", u);
  return snprintf(buf, size, "&#%u;", static_cast<unsigned>(code));
}

int format_into(char *buf, const char *format, va_list args) {
  // vsnprintf returns the length the whole text would have had; that is clamped to 2047, the bytes
  // actually in buf, and an error gives 0 bytes.
  int n = vsnprintf(buf, kFormatBufSize, format, args);
  if (n < 0) return 0;
  return n < kFormatBufSize ? n : kFormatBufSize - 1;
}

}  // namespace

// One process writes the page: the stream needs no locking.
int emitBytes(const char *text, std::size_t length) {
  FILE *f = destination();
  // Up to eight bytes go by putc_unlocked, longer runs by one fwrite_unlocked; the result is 1
  // whatever the stream does.
  if (length <= 8) {
    for (std::size_t i = 0; i < length; ++i) putc_unlocked(text[i], f);
  } else {
    fwrite_unlocked(text, 1, length, f);
  }
  return 1;
}

int emit(const char *text) { return emitBytes(text, strlen(text)); }

// Returns 1 when output is off, so a caller can return out(...) as its own result in either pass.
int out(const char *text) { return OutPutFilter == 1 ? emit(text) : 1; }

namespace {

MarkupFilter HiddenFilter;
// What the filter lets through of one piece; kept to spare an allocation a
// character.
std::string HiddenPiece;

int hidden_bytes(const char *text, std::size_t length) {
  // Nothing is written in the scan pass. kRaw passes the bytes as they are and kText escapes them.
  // kSafe feeds them to the filter, which keeps its state between pieces, so HiddenPiece holds
  // only what the filter releases for this piece.
  if (ExternGlobalCheckFirstScan != 0) return 1;
  switch (OutPutHiddenMarkup) {
    case HiddenMarkup::kRaw: return emitBytes(text, length);
    case HiddenMarkup::kText:
      HiddenPiece.clear();
      AppendEscapedText(text, length, &HiddenPiece);
      break;
    case HiddenMarkup::kSafe:
      HiddenPiece.clear();
      HiddenFilter.Feed(text, length, &HiddenPiece);
      break;
  }
  return emitBytes(HiddenPiece.data(), HiddenPiece.size());
}

}  // namespace

int outHidden(const char *text) { return hidden_bytes(text, strlen(text)); }

void RvResetHiddenMarkup() { HiddenFilter.Reset(); }

void RvFinishHiddenMarkup() {
  // Only kSafe keeps state between pieces, and only the output pass writes; whatever Finish
  // releases is written once, at the end.
  if (ExternGlobalCheckFirstScan != 0 || OutPutHiddenMarkup != HiddenMarkup::kSafe) return;
  HiddenPiece.clear();
  HiddenFilter.Finish(&HiddenPiece);
  emitBytes(HiddenPiece.data(), HiddenPiece.size());
}

int outf(const char *format, ...) {
  if (OutPutFilter != 1) return 1;
  char buf[kFormatBufSize];
  va_list args;
  va_start(args, format);
  int n = format_into(buf, format, args);
  va_end(args);
  return emitBytes(buf, static_cast<std::size_t>(n));
}

int outfKs(const char *format, ...) {
  if (OutPutFilter != 1) return 1;
  char buf[kFormatBufSize];
  va_list args;
  va_start(args, format);
  int n = format_into(buf, format, args);
  va_end(args);
  // With WriteCharCode 1 the formatted text goes through strkssm2ks first, and the length it
  // returns is what gets written.
  if (WriteCharCode != 1) return emitBytes(buf, static_cast<std::size_t>(n));
  char ks[kFormatBufSize];
  int m = strkssm2ks(ks, buf);
  return emitBytes(ks, static_cast<std::size_t>(m));
}

int outChar(unsigned short code, int mode) {
  // Hidden-comment characters are gated by the scan pass rather than OutPutFilter, and their
  // markup is left raw for the hidden policy to treat.
  bool hidden = GlobalCheckInHiddenComment != 0;
  if (hidden ? ExternGlobalCheckFirstScan != 0 : OutPutFilter != 1) return 1;
  char buf[32];
  int n = character_text(code, mode, hidden, buf, sizeof buf);
  if (hidden) return hidden_bytes(buf, static_cast<std::size_t>(n));
  return emitBytes(buf, static_cast<std::size_t>(n));
}

int outText(const uint16_t *codes, int max) {
  for (int i = 0; i < max && codes[i] != 0; ++i) outChar(codes[i], WriteCharCode);
  return 1;
}

int outAttrText(const uint16_t *codes, int max) {
  if (OutPutFilter != 1) return 1;
  for (int i = 0; i < max && codes[i] != 0; ++i) {
    char buf[32];
    // Markup characters and the double quote are always escaped here, so the text cannot end the
    // attribute early.
    int n = character_text(codes[i], WriteCharCode, false, buf, sizeof buf, true);
    emitBytes(buf, static_cast<std::size_t>(n));
  }
  return 1;
}

namespace {

const char *attribute_escape(char c) {
  switch (c) {
    case '"': return "&quot;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    default: return nullptr;
  }
}

}  // namespace

namespace {

// Bytes that would change a URL's meaning, or that a browser would re-encode
// through the page's character set, written as "%XX" so that the server hands
// the program exactly the bytes of the file name.
bool needs_percent(unsigned char c) { return c >= 0x80 || c == '%' || c == '#' || c == '?'; }

void escape_into(const char *text, char *dest, std::size_t size, bool url) {
  std::size_t n = 0;
  // In URL mode each byte above 127 is percent-encoded alone, so 0xB0 becomes "%B0". Otherwise
  // such a byte is copied together with the next one as a two-byte character, unless it is the
  // last byte. A piece that does not fit with the final zero stops the copy: with size 6, "a&b"
  // gives "a", since 1 plus the five bytes of "&amp;" reaches 6. A size of 0 writes nothing, not
  // even the zero.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
    char piece[8] = {};
    std::size_t len;
    if (url && needs_percent(*p)) {
      len = static_cast<std::size_t>(snprintf(piece, sizeof piece, "%%%02X", *p));
    } else if (*p >= 0x80 && p[1] != 0) {
      piece[0] = static_cast<char>(p[0]);
      piece[1] = static_cast<char>(p[1]);
      len = 2;
      ++p;
    } else if (const char *e = attribute_escape(static_cast<char>(*p))) {
      len = strlen(e);
      memcpy(piece, e, len);
    } else {
      piece[0] = static_cast<char>(*p);
      len = 1;
    }
    if (n + len >= size) break;
    memcpy(dest + n, piece, len);
    n += len;
  }
  if (size > 0) dest[n] = '\0';
}

}  // namespace

void RvEscapeAttribute(const char *text, char *dest, std::size_t size) { escape_into(text, dest, size, false); }

void RvEscapeUrlAttribute(const char *text, char *dest, std::size_t size) { escape_into(text, dest, size, true); }
