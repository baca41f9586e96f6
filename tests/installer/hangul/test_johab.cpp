// Johab and Unicode, checked against the C library's own JOHAB converter.
#include "installer/hangul/johab.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The C library's JOHAB bytes of one character, or "" when it has none.
std::string LibraryJohab(char32_t ch) {
  iconv_t cd = iconv_open("JOHAB", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[4] = {char(ch & 0xFF), char(ch >> 8 & 0xFF), char(ch >> 16 & 0xFF), 0};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  size_t inleft = 4, outleft = sizeof out;
  const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  return r == static_cast<size_t>(-1) ? "" : std::string(out, outp);
}

std::string CodeBytes(uint16_t code) { return {char(code >> 8), char(code & 0xFF)}; }

TEST(Johab, EverySyllableAndLetterMatchesTheLibraryAndComesBack) {
  for (char32_t ch = 0xAC00; ch <= 0xD7A3; ++ch) {
    const uint16_t code = johab::FromUnicode(ch);
    ASSERT_EQ(CodeBytes(code), LibraryJohab(ch)) << std::hex << ch;
    ASSERT_EQ(johab::ToUnicode(code), ch) << std::hex << ch;
  }
  for (char32_t ch = 0x3131; ch <= 0x3163; ++ch) {
    const uint16_t code = johab::FromUnicode(ch);
    ASSERT_EQ(CodeBytes(code), LibraryJohab(ch)) << std::hex << ch;
    ASSERT_EQ(johab::ToUnicode(code), ch) << std::hex << ch;
  }
}

TEST(Johab, KnownCodes) {
  struct Case { char32_t ch; uint16_t code; };
  const Case cases[] = {{U'가', 0x8861}, {U'한', 0xD065}, {U'ㄱ', 0x8841}, {U'ㅏ', 0x8461}, {U'ㄳ', 0x8444}};
  for (const Case& c : cases) {
    EXPECT_EQ(johab::FromUnicode(c.ch), c.code);
    EXPECT_EQ(johab::ToUnicode(c.code), c.ch);
  }
}

TEST(Johab, CodesThatNameNoCharacter) {
  // Below 0x8000, the old vowel, all fill, no initial field, a medial field
  // naming nothing, an initial and a final without a vowel.
  for (uint16_t code : {0x0041, 0xD3C5, 0x8441, 0x8061, 0x8821, 0x8843}) EXPECT_EQ(johab::ToUnicode(code), 0U) << std::hex << code;
  EXPECT_EQ(johab::FromUnicode(U'A'), 0);
  EXPECT_EQ(johab::FromUnicode(U'漢'), 0);
}

TEST(Johab, ByteStrings) {
  struct Case { const char* utf8; std::string bytes; const char* back; };
  const Case cases[] = {
      {"A가", "A\x88\x61", "A가"},
      {"한 글!", "\xD0\x65 \x8B\x69!", "한 글!"},
      {"漢é", "??", "??"},
      {"\xE1\x84", "??", "??"},         // cut UTF-8: each byte refused
      {"\xC0\x80", "??", "??"},         // overlong
  };
  for (const Case& c : cases) {
    EXPECT_EQ(johab::Utf8ToBytes(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(johab::BytesToUtf8(c.bytes), c.back) << c.utf8;
  }
  EXPECT_EQ(johab::BytesToUtf8("a\x88"), "a\xEF\xBF\xBD");      // lead byte without trail
  EXPECT_EQ(johab::BytesToUtf8("\xD3\xC5"), "\xEF\xBF\xBD");    // no Unicode character
}

}  // namespace
