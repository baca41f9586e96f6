// Key tables of the two Hangul keyboard layouts the input automaton knows.
//
// Every table is written once, one row per key: the key byte and the
// five-bit Johab field value it stands for (or, for the 3-set symbol keys,
// the byte it produces). Combination tables name the field value already
// composed, the key and the combined value. The lookups below check their
// bounds, so any int may be asked about, negative keys included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace keytables {

struct Key {
  unsigned char key;
  int value;
};

struct Combination {
  int current;        // field value already in the syllable
  unsigned char key;  // key typed next
  int value;          // field value of the combined letter
};

// ---- 2-set layout --------------------------------------------------------

// Initials (fcon).
inline constexpr Key fcon[] = {
    {'r', 2},   // ㄱ
    {'R', 3},   // ㄲ
    {'s', 4},   // ㄴ
    {'e', 5},   // ㄷ
    {'E', 6},   // ㄸ
    {'f', 7},   // ㄹ
    {'a', 8},   // ㅁ
    {'q', 9},   // ㅂ
    {'Q', 10},  // ㅃ
    {'t', 11},  // ㅅ
    {'T', 12},  // ㅆ
    {'d', 13},  // ㅇ
    {'w', 14},  // ㅈ
    {'W', 15},  // ㅉ
    {'c', 16},  // ㅊ
    {'z', 17},  // ㅋ
    {'x', 18},  // ㅌ
    {'v', 19},  // ㅍ
    {'g', 20},  // ㅎ
};

// Vowels (vow).
inline constexpr Key vow[] = {
    {'k', 3},   // ㅏ
    {'o', 4},   // ㅐ
    {'i', 5},   // ㅑ
    {'O', 6},   // ㅒ
    {'j', 7},   // ㅓ
    {'p', 10},  // ㅔ
    {'u', 11},  // ㅕ
    {'P', 12},  // ㅖ
    {'h', 13},  // ㅗ
    {'y', 19},  // ㅛ
    {'n', 20},  // ㅜ
    {'b', 26},  // ㅠ
    {'m', 27},  // ㅡ
    {'l', 29},  // ㅣ
};

// Finals (lcon).
inline constexpr Key lcon[] = {
    {'r', 2},   // ㄱ
    {'R', 3},   // ㄲ
    {'s', 5},   // ㄴ
    {'e', 8},   // ㄷ
    {'f', 9},   // ㄹ
    {'a', 17},  // ㅁ
    {'q', 19},  // ㅂ
    {'t', 21},  // ㅅ
    {'T', 22},  // ㅆ
    {'d', 23},  // ㅇ
    {'w', 24},  // ㅈ
    {'c', 25},  // ㅊ
    {'z', 26},  // ㅋ
    {'x', 27},  // ㅌ
    {'v', 28},  // ㅍ
    {'g', 29},  // ㅎ
};

// Compound vowels (comvow): medial + key.
inline constexpr Combination comvow[] = {
    {13, 'k', 14},  // ㅗ ㅏ → ㅘ
    {13, 'o', 15},  // ㅗ ㅐ → ㅙ
    {13, 'l', 18},  // ㅗ ㅣ → ㅚ
    {20, 'j', 21},  // ㅜ ㅓ → ㅝ
    {20, 'p', 22},  // ㅜ ㅔ → ㅞ
    {20, 'l', 23},  // ㅜ ㅣ → ㅟ
    {27, 'l', 28},  // ㅡ ㅣ → ㅢ
};

// Double finals (comcon): final + key.
inline constexpr Combination comcon[] = {
    {2, 't', 4},    // ㄱ ㅅ → ㄳ
    {5, 'w', 6},    // ㄴ ㅈ → ㄵ
    {5, 'g', 7},    // ㄴ ㅎ → ㄶ
    {9, 'r', 10},   // ㄹ ㄱ → ㄺ
    {9, 'a', 11},   // ㄹ ㅁ → ㄻ
    {9, 'q', 12},   // ㄹ ㅂ → ㄼ
    {9, 't', 13},   // ㄹ ㅅ → ㄽ
    {9, 'x', 14},   // ㄹ ㅌ → ㄾ
    {9, 'v', 15},   // ㄹ ㅍ → ㄿ
    {9, 'g', 16},   // ㄹ ㅎ → ㅀ
    {19, 't', 20},  // ㅂ ㅅ → ㅄ
};

// ---- 3-set layout --------------------------------------------------------

// Initials (fcon3).
inline constexpr Key fcon3[] = {
    {'k', 2},    // ㄱ
    {'h', 4},    // ㄴ
    {'u', 5},    // ㄷ
    {'y', 7},    // ㄹ
    {'i', 8},    // ㅁ
    {';', 9},    // ㅂ
    {'n', 11},   // ㅅ
    {'j', 13},   // ㅇ
    {'l', 14},   // ㅈ
    {'o', 16},   // ㅊ
    {'0', 17},   // ㅋ
    {'\'', 18},  // ㅌ
    {'p', 19},   // ㅍ
    {'m', 20},   // ㅎ
};

// Vowels (vow3).
inline constexpr Key vow3[] = {
    {'f', 3},   // ㅏ
    {'r', 4},   // ㅐ
    {'6', 5},   // ㅑ
    {'R', 6},   // ㅒ
    {'t', 7},   // ㅓ
    {'c', 10},  // ㅔ
    {'e', 11},  // ㅕ
    {'7', 12},  // ㅖ
    {'v', 13},  // ㅗ
    {'/', 13},  // ㅗ
    {'4', 19},  // ㅛ
    {'b', 20},  // ㅜ
    {'9', 20},  // ㅜ
    {'5', 26},  // ㅠ
    {'g', 27},  // ㅡ
    {'8', 28},  // ㅢ
    {'d', 29},  // ㅣ
};

// Finals (lcon3).
inline constexpr Key lcon3[] = {
    {'x', 2},   // ㄱ
    {'F', 3},   // ㄲ
    {'s', 5},   // ㄴ
    {'S', 7},   // ㄶ
    {'A', 8},   // ㄷ
    {'w', 9},   // ㄹ
    {'D', 10},  // ㄺ
    {'C', 11},  // ㄻ
    {'V', 16},  // ㅀ
    {'z', 17},  // ㅁ
    {'3', 19},  // ㅂ
    {'X', 20},  // ㅄ
    {'q', 21},  // ㅅ
    {'2', 22},  // ㅆ
    {'a', 23},  // ㅇ
    {'!', 24},  // ㅈ
    {'Z', 25},  // ㅊ
    {'E', 26},  // ㅋ
    {'W', 27},  // ㅌ
    {'Q', 28},  // ㅍ
    {'1', 29},  // ㅎ
};

// Symbol keys (ascii3): the byte each one produces. The digits and some
// punctuation sit on the shifted letters, since their own keys are jamo.
inline constexpr Key ascii3[] = {
    {'<', '2'}, {'>', '3'}, {'B', '!'}, {'G', '/'}, {'H', '\''}, {'I', '8'},
    {'J', '4'}, {'K', '5'}, {'L', '6'}, {'M', '1'}, {'N', '0'}, {'O', '9'},
    {'P', '>'}, {'T', ';'}, {'U', '7'}, {'Y', '<'},
    // Symbols that produce themselves.
    {'"', '"'}, {'#', '#'}, {'$', '$'}, {'%', '%'}, {'&', '&'}, {'(', '('},
    {')', ')'}, {'*', '*'}, {'+', '+'}, {',', ','}, {'-', '-'}, {'.', '.'},
    {':', ':'}, {'=', '='}, {'?', '?'}, {'@', '@'}, {'[', '['}, {'\\', '\\'},
    {']', ']'}, {'^', '^'}, {'_', '_'}, {'`', '`'},
};

// Double initials (comfcon3): initial + the same key again.
inline constexpr Combination comfcon3[] = {
    {2, 'k', 3},    // ㄱ ㄱ → ㄲ
    {5, 'u', 6},    // ㄷ ㄷ → ㄸ
    {9, ';', 10},   // ㅂ ㅂ → ㅃ
    {11, 'n', 12},  // ㅅ ㅅ → ㅆ
    {14, 'l', 15},  // ㅈ ㅈ → ㅉ
};

// Compound vowels (comvow3): medial + key.
inline constexpr Combination comvow3[] = {
    {13, 'f', 14},  // ㅗ ㅏ → ㅘ
    {13, 'r', 15},  // ㅗ ㅐ → ㅙ
    {13, 'd', 18},  // ㅗ ㅣ → ㅚ
    {20, 't', 21},  // ㅜ ㅓ → ㅝ
    {20, 'c', 22},  // ㅜ ㅔ → ㅞ
    {20, 'd', 23},  // ㅜ ㅣ → ㅟ
};

// Double finals (comcon3) that have no key of their own: final + key.
inline constexpr Combination comcon3[] = {
    {2, 'q', 4},    // ㄱ ㅅ → ㄳ
    {5, '!', 6},    // ㄴ ㅈ → ㄵ
    {9, '3', 12},   // ㄹ ㅂ → ㄼ
    {9, 'q', 13},   // ㄹ ㅅ → ㄽ
    {9, 'W', 14},   // ㄹ ㅌ → ㄾ
    {9, 'Q', 15},   // ㄹ ㅍ → ㄿ
};

// ---- Lookups --------------------------------------------------------------

// Value of key in a class table, 0 when the key is not in it.
template <size_t N>
constexpr int Lookup(const Key (&table)[N], int key) {
  for (const Key& row : table)
    if (row.key == key) return row.value;
  return 0;
}

// Combined value of current and key, 0 when they do not combine.
template <size_t N>
constexpr int Combine(const Combination (&table)[N], int current, int key) {
  for (const Combination& row : table)
    if (row.current == current && row.key == key) return row.value;
  return 0;
}

// The key whose value in table is value, 0 when there is none.
template <size_t N>
constexpr int KeyOf(const Key (&table)[N], int value) {
  for (const Key& row : table)
    if (row.value == value) return row.key;
  return 0;
}

// table_for_3: the class bit and the value of every key byte 33 to 122,
// gathered from the 3-set class tables above.
enum : uint16_t { kInitial3 = 0x100, kVowel3 = 0x200, kFinal3 = 0x400, kSymbol3 = 0x800 };
constexpr int kFirstKey3 = 33;
constexpr int kLastKey3 = 122;
using Table3 = std::array<uint16_t, kLastKey3 - kFirstKey3 + 1>;

template <size_t N>
constexpr void Enter(Table3& table, const Key (&rows)[N], uint16_t bit) {
  for (const Key& row : rows)
    if (row.key >= kFirstKey3 && row.key <= kLastKey3)
      table[row.key - kFirstKey3] |= static_cast<uint16_t>(bit | row.value);
}

constexpr Table3 BuildTable3() {
  Table3 table{};
  Enter(table, fcon3, kInitial3);
  Enter(table, vow3, kVowel3);
  Enter(table, lcon3, kFinal3);
  Enter(table, ascii3, kSymbol3);
  return table;
}

inline constexpr Table3 table_for_3 = BuildTable3();

constexpr bool EveryKeyInOneClass(const Table3& table) {
  for (uint16_t entry : table) {
    const int bits = entry >> 8;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return false;
  }
  return true;
}
static_assert(EveryKeyInOneClass(table_for_3),
              "each 3-set key from 33 to 122 belongs to exactly one class");

// The table_for_3 entry of key, 0 for keys outside 33 to 122.
constexpr uint16_t Class3(int key) {
  return key >= kFirstKey3 && key <= kLastKey3 ? table_for_3[key - kFirstKey3] : 0;
}

}  // namespace keytables
