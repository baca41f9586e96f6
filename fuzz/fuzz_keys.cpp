// The Hangul input automaton on any stream of keys: the first byte picks
// the layout, byte 0x08 is the backspace key and 0x0E the switch key, as
// the hangul-keys driver reads them. After every key the output fits its
// three bytes and the state is one the automaton can be in.
#include <cstdint>

#include "fuzz/scratch.h"
#include "installer/hangul/Automata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  keyboard = data[0] & 1 ? 3 : 2;
  converter = convert_3_to_johab;
  SetHanState();
  for (size_t i = 1; i < size; ++i) {
    const int key = data[i] == 0x08 ? 8 : data[i] == 0x0E ? -1 : data[i];
    unsigned char out[3 + 8] = {};
    const int n = hangul_automata(key, out);
    Expect(n >= 0 && n <= 3, "a step wrote more than three bytes");
    for (int guard = 3; guard < 11; ++guard) Expect(out[guard] == 0, "a step wrote past its three bytes");
    Expect(sp >= 0 && sp <= 10, "the undo history left its ten entries");
    Expect(hangul_state >= 0 && hangul_state <= 4, "the automaton is in no state");
    Expect(temp_ch == 0 || temp_ch >= 0x8000, "the syllable shown is no Johab code");
  }
  return 0;
}
