// Johab (two-byte Hangul code) and Unicode, both ways.
//
// A Johab code is 1 iiiii mmmmm fffff: the five-bit fields name the
// initial, the medial and the final of a syllable. The fill values
// (initial 1, medial 2, final 1) mark an absent jamo. The installer keeps
// all its texts in this code; these helpers turn UTF-8 into the byte
// strings it draws and the codes it composes back into UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace johab {

constexpr int kFillInitial = 1;
constexpr int kFillMedial = 2;
constexpr int kFillFinal = 1;

// The code of the fields, as the input automaton builds it.
constexpr uint16_t Compose(int initial, int medial, int final_) {
  return static_cast<uint16_t>(0x8000 | (initial & 31) << 10 | (medial & 31) << 5 | (final_ & 31));
}
constexpr int InitialField(uint16_t code) { return code >> 10 & 31; }
constexpr int MedialField(uint16_t code) { return code >> 5 & 31; }
constexpr int FinalField(uint16_t code) { return code & 31; }

// Unicode of a Johab code: a complete modern syllable (U+AC00..U+D7A3) or a
// lone letter (one jamo, the other fields fill) as a compatibility letter
// (U+3131..U+3163). Anything else gives 0.
char32_t ToUnicode(uint16_t code);

// Johab code of a modern syllable or a compatibility letter; 0 for any
// other character.
uint16_t FromUnicode(char32_t ch);

// Decodes one UTF-8 character from text at pos, advancing pos; an invalid
// sequence yields U+FFFD and advances one byte.
char32_t NextUtf8(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t ch);

// UTF-8 to the installer's byte string: ASCII as itself, Hangul syllables
// and letters as two bytes, any other character as `other`.
std::string Utf8ToBytes(std::string_view utf8, char other = '?');

// The installer's byte string to UTF-8: bytes below 0x80 as themselves, a
// lead byte and its trail byte as the character of the code (U+FFFD when
// the code names none), a lead byte without trail byte as U+FFFD.
std::string BytesToUtf8(std::string_view bytes);

}  // namespace johab
