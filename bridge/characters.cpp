// Document characters as Unicode. Hangul syllables are computed directly;
// Hanja, symbols and kana go through the reader's tables to KS C 5601, as in
// the pages, and from there to Unicode through the C library's EUC-KR
// converter, once for the whole KS table.
#include <iconv.h>

#include <array>
#include <cstring>
#include <string>

#include "bridge/bridge.h"
#include "reader/charconv.h"

namespace {

constexpr int kKsRows = 94;
constexpr int kKsCells = kKsRows * kKsRows;

// Box-drawing characters outside KS C 5601: the pages write them as ASCII.
struct LineDrawing {
  unsigned short code;
  char ascii;
};
constexpr LineDrawing kLineDrawing[] = {
    {0x3013, '+'}, {0x3014, '+'}, {0x3015, '+'}, {0x3016, '+'}, {0x3018, '+'}, {0x3019, '+'},
    {0x301A, '+'}, {0x301B, '+'}, {0x303F, '+'}, {0x3041, '+'}, {0x3045, '+'}, {0x3047, '+'},
    {0x301C, '-'}, {0x3027, '-'}, {0x3032, '-'}, {0x3048, '-'}, {0x301D, '|'}, {0x3049, '|'},
    {0x3053, '='},
};

// The word processor's syllable of an initial ㅎ, the old vowel ㆍ and the
// final ㄴ has no precomposed form: it is spelled with conjoining letters.
constexpr unsigned short kOldSyllableHaN = 0xD3C5;
constexpr unsigned kOldSyllableHaNLetters[] = {0x1112, 0x119E, 0x11AB};

// Unicode of every KS C 5601 two-byte code, 0 where there is none.
struct KsTable {
  std::array<unsigned, kKsCells> unicode{};
  KsTable() {
    iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int i = 0; i < kKsCells; ++i) {
      char in[2] = {static_cast<char>(0xA1 + i / kKsRows), static_cast<char>(0xA1 + i % kKsRows)};
      unsigned char out[4] = {};
      char *inp = in;
      char *outp = reinterpret_cast<char *>(out);
      size_t inleft = 2, outleft = 4;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1) && outleft == 0)
        unicode[i] = out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned>(out[3]) << 24;
    }
    iconv_close(cd);
  }
};

unsigned ks_to_unicode(unsigned short ks) {
  static const KsTable table;
  int row = (ks >> 8) - 0xA1, cell = (ks & 0xFF) - 0xA1;
  if (row < 0 || row >= kKsRows || cell < 0 || cell >= kKsRows) return 0;
  return table.unicode[row * kKsRows + cell];
}

// Code points that XML cannot hold become the replacement character.
unsigned xml_char(unsigned u) {
  if (u == 0x9 || u == 0xA || u == 0xD) return u;
  if (u < 0x20 || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF || u > 0x10FFFF) return 0xFFFD;
  return u;
}

void append_utf8(unsigned u, std::string *s) {
  u = xml_char(u);
  if (u < 0x80) {
    *s += static_cast<char>(u);
  } else if (u < 0x800) {
    *s += static_cast<char>(0xC0 | u >> 6);
    *s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    *s += static_cast<char>(0xE0 | u >> 12);
    *s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    *s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    *s += static_cast<char>(0xF0 | u >> 18);
    *s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
    *s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    *s += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

void BridgeAppendChar(unsigned short code, std::string *utf8) {
  if (unsigned u = JohabSyllableToUnicode(code)) return append_utf8(u, utf8);
  if (isValidKsCode(code)) {
    unsigned short ks = CharJdx2Asc(code, 1);
    if (ks < 0x80) return append_utf8(ks, utf8);
    if (unsigned u = ks_to_unicode(ks)) return append_utf8(u, utf8);
  }
  for (const LineDrawing &l : kLineDrawing)
    if (l.code == code) return append_utf8(static_cast<unsigned char>(l.ascii), utf8);
  if (unsigned short ks = JohabLetterToKs(code))
    if (unsigned u = ks_to_unicode(ks)) return append_utf8(u, utf8);
  if (code == kOldSyllableHaN) {
    for (unsigned u : kOldSyllableHaNLetters) append_utf8(u, utf8);
    return;
  }
  append_utf8(code, utf8);
}

std::string BridgeJohabToUtf8(const char *johab) {
  std::string out;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(johab);
  while (*p != 0) {
    if (*p < 0x80) {
      append_utf8(*p++, &out);
      continue;
    }
    if (p[1] == 0) break;  // a lead byte with nothing after it, as in the pages
    unsigned u = JohabSyllableToUnicode(static_cast<unsigned short>(p[0] << 8 | p[1]));
    if (u == 0) {
      const char pair[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), 0};
      char ks[8] = {};
      if (strkssm2ks(ks, pair) == 2)
        u = ks_to_unicode(static_cast<unsigned short>(static_cast<unsigned char>(ks[0]) << 8 |
                                                      static_cast<unsigned char>(ks[1])));
    }
    append_utf8(u != 0 ? u : 0xFFFD, &out);
    p += 2;
  }
  return out;
}
