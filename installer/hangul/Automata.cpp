// The Hangul input automaton. Text fields hand it every key; it collects
// the keys of one syllable in f, m, l, shows the syllable in temp_ch while
// it grows, and writes the finished syllable as a Johab code into the
// caller's buffer (at most 3 bytes: a code, a byte, or a code and a byte).
#include "installer/hangul/Automata.h"

#include "installer/hangul/johab.h"
#include "installer/hangul/keytables.h"

int hangul_state = 0;
int f = johab::kFillInitial;
int m = johab::kFillMedial;
int l = johab::kFillFinal;
int stack[10];
int sp = 0;
int pc = 0;
unsigned short temp_ch = 0;
int keyboard = 2;
int (*converter)(int f, int m, int l, unsigned char* out) = convert_3_to_johab;

namespace {

constexpr int kSwitchKey = -1;
constexpr int kResetKey = -2;
constexpr int kBackspace = 8;
constexpr int kEscape = 27;
constexpr int kStackSize = sizeof stack / sizeof stack[0];

// 2-set states.
enum { kEnglish = 0, kNothing = 1, kInitialOnly = 2, kVowel = 3, kFinal = 4 };

void FillFields() {
  f = johab::kFillInitial;
  m = johab::kFillMedial;
  l = johab::kFillFinal;
}

// A full history refuses the push: the step is not kept, nothing is
// written past the end.
void Push(int entry) {
  if (sp < 0) sp = 0;
  if (sp > kStackSize) sp = kStackSize;
  if (sp < kStackSize) stack[sp++] = entry;
}

int Pop(int when_empty) {
  if (sp > kStackSize) sp = kStackSize;
  if (sp <= 0) {
    sp = 0;
    return when_empty;
  }
  return stack[--sp];
}

// Writes the syllable (f, m, l) into out. A converter is trusted for at
// most the two bytes of a code, so that a following byte still fits.
int Commit(int initial, int medial, int final_, unsigned char* out) {
  int (*convert)(int, int, int, unsigned char*) = converter ? converter : convert_3_to_johab;
  const int n = convert(initial, medial, final_, out);
  return n < 0 ? 0 : n > 2 ? 2 : n;
}

// Nothing composed any more: fill values, empty history, nothing shown.
void ClearComposition() {
  FillFields();
  sp = 0;
  temp_ch = 0;
}

// Commits the syllable, clears it and passes key on to the English step
// (the 3-set one when remap is set) behind the committed code.
int CommitThenPass(int initial, int medial, int final_, int key, unsigned char* out, bool remap) {
  const int n = Commit(initial, medial, final_, out);
  ClearComposition();
  return n + (remap ? ascii3(key, out + n) : ascii(key, out + n));
}

int Initial2(int key) { return keytables::Lookup(keytables::fcon, key); }
int Vowel2(int key) { return keytables::Lookup(keytables::vow, key); }
int Final2(int key) { return keytables::Lookup(keytables::lcon, key); }

// Starts a syllable with initial F alone.
void StartWithInitial(int initial) {
  f = initial;
  m = johab::kFillMedial;
  l = johab::kFillFinal;
  sp = 0;
  display_temp(f, m, l);
  hangul_state = kInitialOnly;
}

// Starts a syllable of initial and vowel; the history holds "no vowel".
void StartWithVowel(int initial, int vowel) {
  f = initial;
  m = vowel;
  l = johab::kFillFinal;
  sp = 0;
  Push(johab::kFillMedial);
  display_temp(f, m, l);
  hangul_state = kVowel;
}

// ---- 2-set layout, one function per state ----

int NothingComposed2(int key, unsigned char* out) {
  sp = 0;
  hangul_state = kNothing;
  if (const int initial = Initial2(key)) {
    StartWithInitial(initial);
    return 0;
  }
  if (const int vowel = Vowel2(key)) {
    StartWithVowel(johab::kFillInitial, vowel);
    return 0;
  }
  return ascii(key, out);
}

int InitialOnly2(int key, unsigned char* out) {
  if (const int vowel = Vowel2(key)) {
    Push(johab::kFillMedial);
    m = vowel;
    l = johab::kFillFinal;
    display_temp(f, m, l);
    hangul_state = kVowel;
    return 0;
  }
  if (const int initial = Initial2(key)) {
    const int n = Commit(f, johab::kFillMedial, johab::kFillFinal, out);
    StartWithInitial(initial);
    return n;
  }
  if (key == kBackspace) {
    ClearComposition();
    hangul_state = kNothing;
    return 0;
  }
  hangul_state = kNothing;
  return CommitThenPass(f, johab::kFillMedial, johab::kFillFinal, key, out, false);
}

int VowelPresent2(int key, unsigned char* out) {
  if (const int final_ = Final2(key)) {
    Push(johab::kFillFinal);
    l = final_;
    pc = key;
    display_temp(f, m, l);
    hangul_state = kFinal;
    return 0;
  }
  if (const int compound = keytables::Combine(keytables::comvow, m, key)) {
    Push(m);
    m = compound;
    display_temp(f, m, johab::kFillFinal);
    return 0;
  }
  // Only ㄸ, ㅃ and ㅉ get here: every other initial is a final as well.
  if (const int initial = Initial2(key)) {
    const int n = Commit(f, m, johab::kFillFinal, out);
    StartWithInitial(initial);
    return n;
  }
  if (const int vowel = Vowel2(key)) {
    const int n = Commit(f, m, johab::kFillFinal, out);
    StartWithVowel(johab::kFillInitial, vowel);
    return n;
  }
  if (key == kBackspace) {
    m = Pop(johab::kFillMedial);
    l = johab::kFillFinal;
    if (m == johab::kFillMedial) {
      // With no initial either, f = -1 makes the display show nothing.
      if (f == johab::kFillInitial) {
        f = -1;
        hangul_state = kNothing;
      } else {
        hangul_state = kInitialOnly;
      }
    }
    display_temp(f, m, l);
    return 0;
  }
  hangul_state = kNothing;
  return CommitThenPass(f, m, johab::kFillFinal, key, out, false);
}

int FinalPresent2(int key, unsigned char* out) {
  if (const int double_final = keytables::Combine(keytables::comcon, l, key)) {
    Push(l);
    l = double_final;
    pc = key;
    display_temp(f, m, l);
    return 0;
  }
  if (const int vowel = Vowel2(key)) {
    // The last consonant key moves over to start the next syllable; the
    // history holds what the final was before it.
    const int kept_final = Pop(johab::kFillFinal);
    const int n = Commit(f, m, kept_final, out);
    const int initial = Initial2(pc);
    StartWithVowel(initial ? initial : johab::kFillInitial, vowel);
    return n;
  }
  if (const int initial = Initial2(key)) {
    const int n = Commit(f, m, l, out);
    StartWithInitial(initial);
    return n;
  }
  if (key == kBackspace) {
    l = Pop(johab::kFillFinal);
    display_temp(f, m, l);
    if (l == johab::kFillFinal) {
      hangul_state = kVowel;
    } else {
      // The first part of a double final is left: its key is the one a
      // following vowel takes over.
      const int final_key = keytables::KeyOf(keytables::lcon, l);
      if (final_key) pc = final_key;
    }
    return 0;
  }
  hangul_state = kNothing;
  return CommitThenPass(f, m, l, key, out, false);
}

int Step2(int key, unsigned char* out) {
  switch (hangul_state) {
    case kInitialOnly: return InitialOnly2(key, out);
    case kVowel: return VowelPresent2(key, out);
    case kFinal: return FinalPresent2(key, out);
    default: return NothingComposed2(key, out);
  }
}

// ---- 3-set layout ----

// A history entry holds the whole syllable.
int Pack(int initial, int medial, int final_) { return initial << 10 | medial << 5 | final_; }

void Unpack(int entry) {
  f = entry >> 10 & 31;
  m = entry >> 5 & 31;
  l = entry & 31;
}

// The fields as the 3-set rules expect them: five-bit values, fill where a
// 2-set composition left a marker (f = -1) or anything else out of range.
void NormaliseFields() {
  if (f < johab::kFillInitial || f > 31) f = johab::kFillInitial;
  if (m < johab::kFillMedial || m > 31) m = johab::kFillMedial;
  if (l < johab::kFillFinal || l > 31) l = johab::kFillFinal;
}

bool NothingComposed3() { return f < 2 && m < 3 && l < 2; }

void ShowAndRemember3() {
  display_temp(f, m, l);
  Push(Pack(f, m, l));
}

int AddInitial3(int initial, int key, unsigned char* out) {
  int n = 0;
  const int doubled = keytables::Combine(keytables::comfcon3, f, key);
  if ((f < 2 || doubled) && m < 3 && l < 2) {
    f = doubled ? doubled : initial;
  } else {
    n = Commit(f, m, l, out);
    FillFields();
    sp = 0;
    f = initial;
  }
  ShowAndRemember3();
  return n;
}

int AddVowel3(int vowel, int key, unsigned char* out) {
  int n = 0;
  const int compound = keytables::Combine(keytables::comvow3, m, key);
  if ((m < 3 || compound) && l < 2) {
    m = compound ? compound : vowel;
  } else {
    n = Commit(f, m, l, out);
    FillFields();
    sp = 0;
    m = vowel;
  }
  ShowAndRemember3();
  return n;
}

int AddFinal3(int final_, int key, unsigned char* out) {
  int n = 0;
  const int doubled = keytables::Combine(keytables::comcon3, l, key);
  if ((f < 2 || m >= 3) && (l < 2 || doubled)) {
    l = doubled ? doubled : final_;
  } else {
    n = Commit(f, m, l, out);
    FillFields();
    sp = 0;
    l = final_;
  }
  ShowAndRemember3();
  return n;
}

int Backspace3(unsigned char* out) {
  if (sp <= 0) {
    sp = 0;
    return ascii3(kBackspace, out);
  }
  Pop(0);
  if (sp > 0) {
    Unpack(stack[sp - 1]);
    NormaliseFields();
    display_temp(f, m, l);
  } else {
    ClearComposition();
  }
  return 0;
}

int Step3(int key, unsigned char* out) {
  hangul_state = kNothing;
  NormaliseFields();
  if (key == kBackspace) return Backspace3(out);
  const uint16_t entry = keytables::Class3(key);
  const int value = entry & 0xFF;
  if (entry & keytables::kInitial3) return AddInitial3(value, key, out);
  if (entry & keytables::kVowel3) return AddVowel3(value, key, out);
  if (entry & keytables::kFinal3) return AddFinal3(value, key, out);
  if (NothingComposed3()) return ascii3(key, out);
  return CommitThenPass(f, m, l, key, out, true);
}

}  // namespace

int hangul_automata(int key, unsigned char* out) {
  if (hangul_state == kEnglish) return ascii(key, out);
  return keyboard == 3 ? Step3(key, out) : Step2(key, out);
}

int ascii(int key, unsigned char* out) {
  if (key == kSwitchKey) {
    if (hangul_state != kEnglish) {
      hangul_state = kEnglish;
    } else {
      hangul_state = kNothing;
      FillFields();
    }
    return 0;
  }
  if (key == kResetKey) {
    FillFields();
    return 0;
  }
  if (key == kEscape && hangul_state != kEnglish) hangul_state = kEnglish;
  out[0] = static_cast<unsigned char>(key);
  return 1;
}

int ascii3(int key, unsigned char* out) {
  const uint16_t entry = keytables::Class3(key);
  if (entry & keytables::kSymbol3) key = entry & 0xFF;
  return ascii(key, out);
}

void SetHanState() {
  hangul_state = kNothing;
  FillFields();
  // A history left from another field must not come back on a backspace.
  sp = 0;
}

void SetEngState() {
  hangul_state = kEnglish;
  sp = 0;
}

void display_temp(int f, int m, int l) {
  temp_ch = f < 0 ? 0 : johab::Compose(f, m, l);
}

int convert_3_to_johab(int f, int m, int l, unsigned char* out) {
  const uint16_t code = johab::Compose(f, m, l);
  out[0] = static_cast<unsigned char>(code >> 8);
  out[1] = static_cast<unsigned char>(code & 0xFF);
  return 2;
}
