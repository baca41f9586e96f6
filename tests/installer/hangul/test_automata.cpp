// The Hangul input automaton, key by key: what each key commits and what
// the field shows while the syllable grows.
#include "installer/hangul/Automata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "installer/hangul/johab.h"

namespace {

// Stands for the layout switch key; Type turns byte 0x0E into it, since a string of keys cannot
// hold -1.
constexpr int kSwitchKey = -1;

// Turns a two-byte code into UTF-8 text; a code without a Unicode mapping shows as U+FFFD, which
// the vowel-then-final case expects.
std::string CodeText(unsigned code) {
  std::string text;
  const char32_t ch = johab::ToUnicode(static_cast<uint16_t>(code));
  johab::AppendUtf8(text, ch ? ch : U'\uFFFD');
  return text;
}

// Printable ASCII and the blank appear as themselves, any other byte as <hh>, as in <08> for the
// backspace byte.
std::string ByteText(unsigned char byte) {
  if (byte > ' ' && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  if (byte == ' ') return " ";
  char hex[8];
  std::snprintf(hex, sizeof hex, "<%02x>", byte);
  return hex;
}

// Resets the globals the automaton reads, so every Type call starts in Hangul mode with nothing
// shown.
void StartAutomaton(int layout) {
  keyboard = layout;
  converter = convert_3_to_johab;
  temp_ch = 0;
  SetHanState();
}

// Types keys ('\b' is the backspace key, '\x0e' the switch key) and
// describes every step: "[committed]shown", with "·" when nothing is shown
// and the brackets left out when nothing is committed.
std::string Type(int layout, std::string_view keys) {
  StartAutomaton(layout);
  std::string steps;
  for (const char c : keys) {
    const unsigned char byte = static_cast<unsigned char>(c);
    unsigned char out[3] = {};
    // hangul_automata fills out with up to 3 bytes and returns how many: 1 is a plain byte, 2 one
    // composed code, 3 a code followed by a plain byte.
    const int count = hangul_automata(byte == 0x0E ? kSwitchKey : byte, out);
    if (!steps.empty()) steps += '|';
    if (count > 0) {
      steps += '[';
      if (count == 1) steps += ByteText(out[0]);
      // A committed code comes high byte first, as 0x88 then 0x61 read as 0x8861.
      if (count >= 2) steps += CodeText(out[0] << 8 | out[1]);
      if (count == 3) steps += ByteText(out[2]);
      steps += ']';
    }
    // temp_ch holds the syllable still being composed; 0 means nothing is shown.
    steps += temp_ch ? CodeText(temp_ch) : "·";
  }
  return steps;
}

struct Case {
  const char* what;
  const char* keys;
  const char* steps;
  int state_after;  // hangul_state once the keys are typed
};

// Each case also checks hangul_state after its last key, which Type leaves as it is.
void RunCases(int layout, const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(Type(layout, c.keys), c.steps) << c.what;
    EXPECT_EQ(hangul_state, c.state_after) << c.what;
  }
}

TEST(Automata, TwoSetLayout) {
  // Keys are the letters typed on the keyboard; every case whose last key is an Escape or switch
  // ends in state 0.
  const Case cases[] = {
      {"a syllable grows; a vowel takes the final over", "rksk", "ㄱ|가|간|[가]나", 3},
      {"double final split by a vowel", "dkfrk", "ㅇ|아|알|앍|[알]가", 3},
      {"ㅄ split by a vowel", "rkqtl", "ㄱ|가|갑|값|[갑]시", 3},
      {"final that does not combine starts a syllable", "rkrr", "ㄱ|가|각|[각]ㄱ", 2},
      {"backspace through a whole syllable", "rks\b\b\b", "ㄱ|가|간|가|ㄱ|·", 1},
      {"backspace through compound vowel and double final", "rhkfr\b\b\b\b\b",
       "ㄱ|고|과|괄|괅|괄|과|고|ㄱ|·", 1},
      {"backspace out of a double final: the vowel takes the final left", "dkfr\bk",
       "ㅇ|아|알|앍|알|[아]라", 3},
      {"backspace with nothing composed is a plain byte", "\b", "[<08>]·", 1},
      {"compound vowels", "rho rnp rml ", "ㄱ|고|괘|[괘 ]·|ㄱ|구|궤|[궤 ]·|ㄱ|그|긔|[긔 ]·", 1},
      {"vowel first: fill initial, compound vowel", "hk", "ㅗ|ㅘ", 3},
      {"vowel first, a vowel that does not combine", "hj", "ㅗ|[ㅗ]ㅓ", 3},
      {"vowel first, backspace, vowel again", "k\bk", "ㅏ|·|ㅏ", 3},
      {"vowel first then a final: no initial in the code", "kr ", "ㅏ|\uFFFD|[\uFFFD ]·", 1},
      {"ㄸ after a vowel is no final", "rkE", "ㄱ|가|[가]ㄸ", 2},
      {"initial after an initial", "rs", "ㄱ|[ㄱ]ㄴ", 2},
      {"initial after a final", "rksr", "ㄱ|가|간|[간]ㄱ", 2},
      {"vowel after a vowel", "rkk", "ㄱ|가|[가]ㅏ", 3},
      {"other key in every state", "r.rk1rks.rkfr,",
       "ㄱ|[ㄱ.]·|ㄱ|가|[가1]·|ㄱ|가|간|[간.]·|ㄱ|가|갈|갉|[갉,]·", 1},
      {"Escape with nothing composed", "\x1b", "[<1b>]·", 0},
      {"Escape commits, then English", "rk\x1brk", "ㄱ|가|[가<1b>]·|[r]·|[k]·", 0},
      {"switch with nothing composed", "\x0e", "·", 0},
      {"switch with an initial", "r\x0e", "ㄱ|[ㄱ]·", 0},
      {"switch with a vowel", "rk\x0e", "ㄱ|가|[가]·", 0},
      {"switch with a final", "rks\x0e", "ㄱ|가|간|[간]·", 0},
      {"switch with a double final", "rkfr\x0e", "ㄱ|가|갈|갉|[갉]·", 0},
      {"switch to English and back", "rk\x0ek\x0ek", "ㄱ|가|[가]·|[k]·|·|ㅏ", 3},
      {"keys above 122 pass through", "rk{~", "ㄱ|가|[가{]·|[~]·", 1},
      {"bytes above 127 pass through", "rks\x7f\xff", "ㄱ|가|간|[간<7f>]·|[<ff>]·", 1},
  };
  RunCases(2, cases, std::size(cases));
}

TEST(Automata, ThreeSetLayout) {
  // Every case here that stays in Hangul ends in state 1, and keys such as B commit a punctuation
  // byte instead of a jamo.
  const Case cases[] = {
      {"initial, vowel, final; an initial commits", "kfsk", "ㄱ|가|간|[간]ㄱ", 1},
      {"double initials by repeating the key", "kkk", "ㄱ|ㄲ|[ㄲ]ㄱ", 1},
      {"the other double initials", "uu;;nnll", "ㄷ|ㄸ|[ㄸ]ㅂ|ㅃ|[ㅃ]ㅅ|ㅆ|[ㅆ]ㅈ|ㅉ", 1},
      {"symbol key outside a syllable", "B", "[!]·", 1},
      {"symbol key inside a syllable commits first", "kfB", "ㄱ|가|[가!]·", 1},
      {"symbol keys that stand for digits", "<>NM", "[2]·|[3]·|[0]·|[1]·", 1},
      {"symbol keys that produce themselves", "\"@", "[\"]·|[@]·", 1},
      {"final after an initial without vowel", "ks", "ㄱ|[ㄱ]ㄴ", 1},
      {"initial after a lone final", "sk", "ㄴ|[ㄴ]ㄱ", 1},
      {"vowel after a final starts a syllable", "kfsf", "ㄱ|가|간|[간]ㅏ", 1},
      {"initial after a lone vowel", "fk", "ㅏ|[ㅏ]ㄱ", 1},
      {"compound vowels", "kvf kvr kvd kbt kbc kbd k/f ",
       "ㄱ|고|과|[과 ]·|ㄱ|고|괘|[괘 ]·|ㄱ|고|괴|[괴 ]·|ㄱ|구|궈|[궈 ]·|ㄱ|구|궤|[궤 ]·|"
       "ㄱ|구|귀|[귀 ]·|ㄱ|고|과|[과 ]·",
       1},
      {"vowel that does not combine", "kvv", "ㄱ|고|[고]ㅗ", 1},
      {"double finals", "kfxq kfs! kfw3 kfwq kfwW kfwQ ",
       "ㄱ|가|각|갃|[갃 ]·|ㄱ|가|간|갅|[갅 ]·|ㄱ|가|갈|갋|[갋 ]·|ㄱ|가|갈|갌|[갌 ]·|"
       "ㄱ|가|갈|갍|[갍 ]·|ㄱ|가|갈|갎|[갎 ]·",
       1},
      {"final that does not combine", "kfxx", "ㄱ|가|각|[각]ㄱ", 1},
      {"backspace through a syllable, then a plain byte", "kvfwq\b\b\b\b\b\b",
       "ㄱ|고|과|괄|괈|괄|과|고|ㄱ|·|[<08>]·", 1},
      {"backspace undoes a double initial", "kk\b", "ㄱ|ㄲ|ㄱ", 1},
      {"Escape", "kf\x1bk", "ㄱ|가|[가<1b>]·|[k]·", 0},
      {"switch with nothing composed", "\x0e", "·", 0},
      {"switch with a syllable", "kfs\x0e", "ㄱ|가|간|[간]·", 0},
      {"English passes 3-set keys unmapped", "\x0ekB", "·|[k]·|[B]·", 0},
      {"switch back", "\x0e\x0ek", "·|·|ㄱ", 1},
      {"keys above 122 pass through", "kf{|", "ㄱ|가|[가{]·|[|]·", 1},
      {"bytes above 127 pass through", "kf\x80", "ㄱ|가|[가<80>]·", 1},
  };
  RunCases(3, cases, std::size(cases));
}

TEST(Automata, ConvertAndDisplay) {
  unsigned char out[2] = {};
  // convert_3_to_johab takes three jamo indices and writes the two-byte code high byte first: 20,
  // 3 and 5 give 0xD0 0x65.
  EXPECT_EQ(convert_3_to_johab(20, 3, 5, out), 2);  // 한
  EXPECT_EQ(out[0], 0xD0);
  EXPECT_EQ(out[1], 0x65);
  display_temp(2, 3, 1);
  EXPECT_EQ(temp_ch, 0x8861);  // 가
  // With -1 as its first index display_temp clears temp_ch to 0.
  display_temp(-1, 2, 1);
  EXPECT_EQ(temp_ch, 0);
}

// A history corrupted from outside (a full stack, a count out of range)
// never lets a push or a pop leave the ten entries.
TEST(Automata, HistoryStaysInsideItsTenEntries) {
  for (const int layout : {2, 3}) {
    for (const int corrupt_sp : {10, 11, 1000, -1, -1000}) {
      StartAutomaton(layout);
      unsigned char out[3];
      for (const char key : std::string_view("kfs\b\b\b\b\brhkfr\b\b\b\b\b\b")) {
        // sp is overwritten before every key, to 10 or beyond either end, and each key must leave
        // it between 0 and 10.
        sp = corrupt_sp;
        hangul_automata(key, out);
        EXPECT_GE(sp, 0) << layout << " " << corrupt_sp;
        EXPECT_LE(sp, 10) << layout << " " << corrupt_sp;
      }
    }
  }
}

// Random keys, layout changes and focus changes: after every step the
// state is one the automaton knows and nothing was written past 3 bytes.
TEST(Automata, RandomKeysKeepAValidState) {
  std::mt19937 random(1234);
  StartAutomaton(2);
  for (int i = 0; i < 300000; ++i) {
    // About one step in a thousand flips the layout, and one each forces English or Hangul mode,
    // as a focus change would.
    const int dice = static_cast<int>(random() % 1000);
    if (dice == 0) keyboard = keyboard == 2 ? 3 : 2;
    if (dice == 1) SetEngState();
    if (dice == 2) SetHanState();
    // Keys run from -2 to 257, covering the switch key, -2 and values beyond one byte.
    int key = static_cast<int>(random() % 260) - 2;  // -2 to 257
    // Every step whose dice value is a multiple of 5, about one in five, becomes a backspace, so
    // the history is worked hard.
    if (dice % 5 == 0) key = 8;
    unsigned char out[8];
    // out is filled with 0xA5 so any byte written past the third shows as changed.
    std::fill(std::begin(out), std::end(out), 0xA5);
    const int count = hangul_automata(key, out);
    ASSERT_GE(count, 0) << i;
    ASSERT_LE(count, 3) << i;
    for (int b = 3; b < 8; ++b) ASSERT_EQ(out[b], 0xA5) << i;
    if (count >= 2) {
      // Whenever a code is returned, its first byte has the top bit set.
      ASSERT_GE(out[0], 0x80) << i;
    }
    ASSERT_GE(hangul_state, 0) << i;
    // The highest state allowed depends on the layout: 1 for the 3-set, 4 for the 2-set.
    ASSERT_LE(hangul_state, keyboard == 3 ? 1 : 4) << i;
    ASSERT_GE(sp, 0) << i;
    ASSERT_LE(sp, 10) << i;
    // temp_ch is either empty or a code with its top bit set.
    ASSERT_TRUE(temp_ch == 0 || temp_ch >= 0x8000) << i;
  }
}

}  // namespace
