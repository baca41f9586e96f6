/*
 * Turns names and paths into text for HTML links, writing into fixed buffers through Sink. Sink
 * makes the result all or nothing: if any piece does not fit, the output is emptied and -1 is
 * returned. Each entry point walks the text, and every byte or character becomes either itself, a
 * percent escape, a character reference or an EUC-KR pair.
 */
#include "lister/link_text.h"

#include <cstdio>
#include <cstring>

#include "cgi/utf8_text.h"
#include "reader/charconv.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Appends into a bounded buffer; remembers when something did not fit.
class Sink {
 public:
  Sink(char *dest, std::size_t size) : dest_(dest), size_(size) {
    if (size_ > 0) dest_[0] = '\0';
  }
  void put(const char *text, std::size_t n) {
    // One byte is always kept for the terminating 0. For example, with size 4, a 3-byte put fits,
    // and after it a 1-byte put fails because 1 >= 4 - 3. After a failure every later put is
    // dropped.
    if (failed_ || size_ == 0 || n >= size_ - len_) {
      failed_ = true;
      return;
    }
    std::memcpy(dest_ + len_, text, n);
    len_ += n;
  }
  void put_byte(unsigned char c) {
    char b = static_cast<char>(c);
    put(&b, 1);
  }
  void put_percent(unsigned char c) {
    // For example, 0xEA becomes "%EA".
    const char escaped[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 0x0F]};
    put(escaped, sizeof escaped);
  }
  int finish() {
    // A size of 0 returns -1 without writing, because dest has no byte to hold the terminator.
    if (failed_ || size_ == 0) {
      if (size_ > 0) dest_[0] = '\0';
      return -1;
    }
    dest_[len_] = '\0';
    return static_cast<int>(len_);
  }

 private:
  char *dest_;
  std::size_t size_;
  std::size_t len_ = 0;
  bool failed_ = false;
};

template <typename KeepByte>
int percent_encode(const char *text, char *dest, std::size_t size, KeepByte keep) {
  Sink sink(dest, size);
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p) {
    if (keep(*p))
      sink.put_byte(*p);
    else
      sink.put_percent(*p);
  }
  return sink.finish();
}

// One character of a valid UTF-8 text, its length in *n.
unsigned int code_point(const unsigned char *text, int *n) {
  const unsigned int c = text[0];
  *n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (*n == 1) return c;
  unsigned int value = c & (0x3F >> (*n - 1));
  for (int i = 1; i < *n; ++i) value = (value << 6) | (text[i] & 0x3F);
  return value;
}

// The KS C 5601 code of a Hangul syllable, 0 for the syllables it lacks. The
// table is in KS order, which is the syllables' order in Unicode too.
unsigned int ks_syllable(unsigned int c) {
  if (c < 0xAC00 || c > 0xD7A3) return 0;
  int lo = 0, hi = kHangulTableSize - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const unsigned int here = JohabSyllableToUnicode(HangulTable[mid]);
    // The table index maps to rows of 94 codes each: index 0 gives 0xB0A1, and index 94 gives
    // 0xB1A1.
    if (here == c) return (0xB0 + mid / 94) << 8 | (0xA1 + mid % 94);
    if (here < c)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}

void put_utf8_character(Sink *sink, unsigned int c) {
  if (c < 0x80) {
    const char text[2] = {static_cast<char>(c), '\0'};
    // Eight bytes hold the longest escape, "&quot;", plus its terminator.
    char escaped[8];
    if (RvEscapeLinkText(text, escaped, sizeof escaped) >= 0) sink->put(escaped, strlen(escaped));
    return;
  }
  if (const unsigned int ks = ks_syllable(c)) {
    sink->put_byte(static_cast<unsigned char>(ks >> 8));
    sink->put_byte(static_cast<unsigned char>(ks & 0xFF));
    return;
  }
  char reference[16];
  // A 4-byte sequence decodes to at most 21 bits (2097151), so the reference is at most 10
  // characters and is never cut.
  const int n = snprintf(reference, sizeof reference, "&#%u;", c);
  sink->put(reference, static_cast<std::size_t>(n));
}

}  // namespace

int RvNameText(const char *name, char *dest, std::size_t size) {
  // Names without wide UTF-8 are passed through byte by byte, so EUC-KR bytes stay as they are.
  if (!RvIsWideUtf8(name)) return RvEscapeLinkText(name, dest, size);
  Sink sink(dest, size);
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != '\0';) {
    int n = 1;
    put_utf8_character(&sink, code_point(p, &n));
    p += n;
  }
  return sink.finish();
}

int RvEncodeUrlPath(const char *path, char *dest, std::size_t size) {
  return percent_encode(path, dest, size, [](unsigned char c) { return c == '/' || is_unreserved(c); });
}

int RvEscapeLinkText(const char *text, char *dest, std::size_t size) {
  Sink sink(dest, size);
  for (const char *p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '<': sink.put("&lt;", 4); break;
      case '>': sink.put("&gt;", 4); break;
      case '&': sink.put("&amp;", 5); break;
      case '"': sink.put("&quot;", 6); break;
      default: sink.put_byte(static_cast<unsigned char>(*p));
    }
  }
  return sink.finish();
}
