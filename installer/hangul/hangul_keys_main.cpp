// hangul-keys: types standard input on the Hangul input automaton, without
// X, and writes the text a text field would hold as UTF-8.
//
//   hangul-keys [--layout 2|3] [--trace]
//
// Every input byte is one key press; byte 0x0E is the key that switches
// between Hangul and English, byte 0x08 the backspace key. The automaton
// starts in Hangul state. What each key returns is appended to the text;
// at the end of input the syllable still being composed is appended, as a
// field does when it loses the focus. --trace prints every key, the bytes
// it returned and the syllable shown on standard error.
#include <cstdio>
#include <cstring>
#include <string>

#include "installer/hangul/Automata.h"
#include "installer/hangul/johab.h"

namespace {

constexpr unsigned char kSwitchByte = 0x0E;
constexpr int kSwitchKey = -1;
constexpr char32_t kReplacement = 0xFFFD;

struct Options {
  int layout = 2;
  bool trace = false;
};

void Usage() { std::fputs("usage: hangul-keys [--layout 2|3] [--trace]\n", stderr); }

bool ParseLayout(const char* text, int& layout) {
  if (std::strcmp(text, "2") == 0 || std::strcmp(text, "3") == 0) {
    layout = text[0] - '0';
    return true;
  }
  std::fprintf(stderr, "hangul-keys: unknown layout \"%s\" (2 or 3)\n", text);
  return false;
}

// 0 on success, else the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--trace") == 0) {
      options.trace = true;
    } else if (std::strcmp(arg, "--layout") == 0 && i + 1 < argc) {
      if (!ParseLayout(argv[++i], options.layout)) return 2;
    } else if (std::strncmp(arg, "--layout=", 9) == 0) {
      if (!ParseLayout(arg + 9, options.layout)) return 2;
    } else {
      if (std::strcmp(arg, "--help") != 0) std::fprintf(stderr, "hangul-keys: unknown argument \"%s\"\n", arg);
      Usage();
      return 2;
    }
  }
  return 0;
}

// A Johab code as the character it names, U+FFFD when it names none.
void AppendCode(std::string& text, unsigned code) {
  const char32_t ch = johab::ToUnicode(static_cast<uint16_t>(code));
  johab::AppendUtf8(text, ch ? ch : kReplacement);
}

void AppendByte(std::string& text, unsigned char byte) {
  if (byte < 0x80)
    text += static_cast<char>(byte);
  else
    johab::AppendUtf8(text, kReplacement);
}

// Appends what one step returned, the way a text field reads it.
void AppendResult(std::string& text, const unsigned char* out, int count) {
  if (count == 1) AppendByte(text, out[0]);
  if (count >= 2) AppendCode(text, out[0] << 8 | out[1]);
  if (count == 3) AppendByte(text, out[2]);
}

std::string KeyName(unsigned char byte) {
  switch (byte) {
    case 0x08: return "BS";
    case kSwitchByte: return "SWITCH";
    case 0x1B: return "ESC";
    case ' ': return "SPACE";
    case '\n': return "LF";
    default: break;
  }
  if (byte > ' ' && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  return "-";
}

void Trace(unsigned char byte, const unsigned char* out, int count) {
  std::string returned;
  char hex[8];
  for (int i = 0; i < count && i < 3; ++i) {
    std::snprintf(hex, sizeof hex, "%s%02x", i ? " " : "", out[i]);
    returned += hex;
  }
  std::string shown;
  if (temp_ch) AppendCode(shown, temp_ch);
  std::fprintf(stderr, "key 0x%02x %s | out %s | shown %04x %s\n", byte, KeyName(byte).c_str(),
               returned.empty() ? "-" : returned.c_str(), temp_ch, shown.empty() ? "-" : shown.c_str());
}

// Types every byte of in; writes the text to out as it grows (a text
// field only ever appends here, since backspaces go to the automaton).
int TypeStream(std::FILE* in, std::FILE* out, bool trace) {
  unsigned char chunk[4096];
  std::string text;
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      unsigned char result[3] = {};  // the automaton's whole output limit
      const int key = chunk[i] == kSwitchByte ? kSwitchKey : chunk[i];
      const int count = hangul_automata(key, result);
      AppendResult(text, result, count);
      if (trace) Trace(chunk[i], result, count);
    }
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      std::perror("hangul-keys: standard output");
      return 1;
    }
    text.clear();
  }
  if (std::ferror(in)) {
    std::perror("hangul-keys: standard input");
    return 1;
  }
  if (temp_ch) AppendCode(text, temp_ch);
  temp_ch = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::perror("hangul-keys: standard output");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseOptions(argc, argv, options)) return status;
  keyboard = options.layout;
  converter = convert_3_to_johab;
  SetHanState();
  return TypeStream(stdin, stdout, options.trace);
}
