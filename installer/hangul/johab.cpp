/*
 * Converts between Johab two-byte codes and Unicode, and between UTF-8 and the installer's byte
 * strings, in which ASCII stays one byte and each Hangul syllable or letter is a two-byte code,
 * high byte first. ToUnicode and FromUnicode map a code's initial, medial and final fields through
 * the tables below. A code whose three fields are all modern letters becomes a precomposed
 * syllable. A code with exactly one field filled becomes a compatibility letter. NextUtf8 and
 * AppendUtf8 handle single characters, and Utf8ToBytes and BytesToUtf8 chain them with the two
 * mappings over whole strings, keeping no state between calls.
 */
#include "installer/hangul/johab.h"

#include <array>

namespace johab {
namespace {

constexpr char32_t kSyllableBase = 0xAC00;
constexpr int kMedials = 21;
constexpr int kFinals = 28;  // with "no final"
constexpr char32_t kReplacement = 0xFFFD;

// Medial field value of each modern vowel, in Unicode order (ㅏ to ㅣ).
constexpr std::array<int, kMedials> kMedialField = {
    3, 4, 5, 6, 7,            // ㅏ ㅐ ㅑ ㅒ ㅓ
    10, 11, 12, 13, 14, 15,   // ㅔ ㅕ ㅖ ㅗ ㅘ ㅙ
    18, 19, 20, 21, 22, 23,   // ㅚ ㅛ ㅜ ㅝ ㅞ ㅟ
    26, 27, 28, 29};          // ㅠ ㅡ ㅢ ㅣ

// Final field value of each modern final, in Unicode order (none, ㄱ to ㅎ).
constexpr std::array<int, kFinals> kFinalField = {
    1,                                                       // none (fill)
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,  // ㄱ … ㅁ
    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};             // ㅂ … ㅎ

// The 30 compatibility consonants (U+3131..U+314E): as an initial field
// (0: none) and as a final field (0: none).
struct Consonant {
  int initial;
  int final_;
};
// Index c is the letter's offset from U+3131; a 0 in a column means the letter cannot take that
// role.
constexpr std::array<Consonant, 30> kConsonant = {{
    {2, 2},   // ㄱ
    {3, 3},   // ㄲ
    {0, 4},   // ㄳ
    {4, 5},   // ㄴ
    {0, 6},   // ㄵ
    {0, 7},   // ㄶ
    {5, 8},   // ㄷ
    {6, 0},   // ㄸ
    {7, 9},   // ㄹ
    {0, 10},  // ㄺ
    {0, 11},  // ㄻ
    {0, 12},  // ㄼ
    {0, 13},  // ㄽ
    {0, 14},  // ㄾ
    {0, 15},  // ㄿ
    {0, 16},  // ㅀ
    {8, 17},  // ㅁ
    {9, 19},  // ㅂ
    {10, 0},  // ㅃ
    {0, 20},  // ㅄ
    {11, 21}, // ㅅ
    {12, 22}, // ㅆ
    {13, 23}, // ㅇ
    {14, 24}, // ㅈ
    {15, 0},  // ㅉ
    {16, 25}, // ㅊ
    {17, 26}, // ㅋ
    {18, 27}, // ㅌ
    {19, 28}, // ㅍ
    {20, 29}, // ㅎ
}};
constexpr char32_t kFirstConsonant = 0x3131;
constexpr char32_t kFirstVowel = 0x314F;

template <size_t N>
int IndexOf(const std::array<int, N>& fields, int field) {
  // Linear search; -1 means the field is no modern letter, which callers treat as failure.
  for (size_t i = 0; i < N; ++i)
    if (fields[i] == field) return static_cast<int>(i);
  return -1;
}

char32_t LoneLetter(int initial, int medial, int final_) {
  const bool has_initial = initial != kFillInitial;
  const bool has_medial = medial != kFillMedial;
  const bool has_final = final_ != kFillFinal;
  // Summing the bools counts the filled fields; both an all-fill code and a two-field code give 0
  // here.
  if (has_initial + has_medial + has_final != 1) return 0;
  if (has_medial) {
    const int v = IndexOf(kMedialField, medial);
    return v < 0 ? 0 : kFirstVowel + v;
  }
  for (size_t c = 0; c < kConsonant.size(); ++c) {
    const int field = has_initial ? kConsonant[c].initial : kConsonant[c].final_;
    // The field != 0 test keeps the 0 placeholders from matching a real field value.
    if (field != 0 && field == (has_initial ? initial : final_)) return kFirstConsonant + static_cast<char32_t>(c);
  }
  return 0;
}

}  // namespace

char32_t ToUnicode(uint16_t code) {
  // A code without the high bit is not Hangul and gives 0.
  if (!(code & 0x8000)) return 0;
  const int initial = InitialField(code), medial = MedialField(code), final_ = FinalField(code);
  // Initial fields 2..20 are the 19 modern initials, so l is the Unicode initial index.
  const int l = initial - 2;
  const int v = IndexOf(kMedialField, medial);
  const int t = IndexOf(kFinalField, final_);
  if (l >= 0 && l < 19 && v >= 0 && t >= 0)
    return kSyllableBase + static_cast<char32_t>((l * kMedials + v) * kFinals + t);
  return LoneLetter(initial, medial, final_);
}

uint16_t FromUnicode(char32_t ch) {
  // Example 한 U+D55C: s = 10588, initial 10588 / 588 + 2 = 20, medial kMedialField[10588 / 28 % 21
  // = 0] = 3 (ㅏ), final kFinalField[10588 % 28 = 4] = 5 (ㄴ).
  if (ch >= kSyllableBase && ch < kSyllableBase + 19 * kMedials * kFinals) {
    const int s = static_cast<int>(ch - kSyllableBase);
    return Compose(s / (kMedials * kFinals) + 2, kMedialField[s / kFinals % kMedials], kFinalField[s % kFinals]);
  }
  if (ch >= kFirstConsonant && ch < kFirstVowel) {
    const Consonant& c = kConsonant[ch - kFirstConsonant];
    // Letters with no initial field, such as the cluster ㄳ, are coded as a final alone.
    return c.initial ? Compose(c.initial, kFillMedial, kFillFinal) : Compose(kFillInitial, kFillMedial, c.final_);
  }
  if (ch >= kFirstVowel && ch < kFirstVowel + kMedials)
    return Compose(kFillInitial, kMedialField[ch - kFirstVowel], kFillFinal);
  return 0;
}

// pos must be below text.size(); it is advanced past the bytes consumed.
char32_t NextUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  const int extra = lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                  : lead >= 0xF0 && lead < 0xF5 ? 3 : 0;
  // Continuation bytes, C0, C1 and F5..FF never lead, and a sequence cut off by the end fails;
  // each failure consumes one byte only, so decoding resumes at the next.
  if (extra == 0 || pos + extra >= text.size()) {
    ++pos;
    return kReplacement;
  }
  // Masks off the length bits of the lead: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes.
  char32_t ch = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    ch = ch << 6 | (byte(pos + i) & 0x3F);
  }
  const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
  // surrogates.
  if (ch < least[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return ch;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | ch >> 6);
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | ch >> 12);
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ch >> 18);
    out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string Utf8ToBytes(std::string_view utf8, char other) {
  std::string out;
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t ch = NextUtf8(utf8, pos);
    // Invalid UTF-8 decodes to U+FFFD, for which FromUnicode gives 0, so it too becomes other.
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (const uint16_t code = FromUnicode(ch)) {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else {
      out += other;
    }
  }
  return out;
}

std::string BytesToUtf8(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (i + 1 < bytes.size()) {
      const char32_t ch = ToUnicode(static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(bytes[++i])));
      AppendUtf8(out, ch ? ch : kReplacement);
    } else {
      AppendUtf8(out, kReplacement);
    }
  }
  return out;
}

}  // namespace johab
