#include "reader/control.h"

#include "reader/container.h"
#include "reader/record_io.h"

namespace {

// Units each control code occupies, per version, the code word included.
struct ControlWidth {
  unsigned char v20, v21, v30;
};

constexpr ControlWidth kControlWidths[32] = {
    {1, 1, 4},        // 0: counts as one unit in every version
    {1, 1, 4},        // 1: extended control
    {1, 1, 4},        // 2: extended control
    {1, 1, 4},        // 3: extended control
    {1, 1, 4},        // 4: extended control
    {1, 1, 4},        // 5: extended control
    {1, 1, 4},        // 6: extended control
    {42, 42, 42},     // 7: date format
    {48, 48, 48},     // 8: date code
    {4, 4, 4},        // 9: tab
    {4, 4, 4},        // 10: box or table
    {4, 4, 4},        // 11: picture
    {1, 1, 4},        // 12: extended control
    {1, 1, 1},        // 13: paragraph end
    {4, 4, 4},        // 14: line
    {4, 4, 4},        // 15: hidden comment
    {4, 4, 4},        // 16: header or footer
    {4, 4, 4},        // 17: footnote or endnote
    {4, 4, 4},        // 18: automatic number
    {4, 4, 4},        // 19: automatic number
    {4, 4, 4},        // 20: page number
    {4, 4, 4},        // 21: page number
    {3, 12, 12},      // 22: mail merge
    {5, 5, 5},        // 23: composed character
    {3, 3, 3},        // 24: table of contents
    {3, 3, 3},        // 25: table of contents
    {123, 123, 123},  // 26: index
    {4, 4, 4},        // 27: extended control
    {11, 32, 32},     // 28: outline number
    {1, 1, 4},        // 29: extended control
    {2, 2, 2},        // 30: one word equal to the code
    {2, 2, 2},        // 31: one word equal to the code
};

int current_version() { return JdxmlInfo != nullptr ? JdxmlInfo->version : 30; }

bool is_extended_control(unsigned short code) {
  return (code >= 1 && code <= 6) || code == 12 || code == 27 || code == 29;
}

// Codes 30 and 31 carry one word that repeats the code.
int read_code_echo(FILE *stream, unsigned short code) {
  unsigned short word;
  return Source.read_word(&word, stream) && word == code;
}

}  // namespace

int RvControlWidth(int version, int code) {
  if (code < 0 || code > 31) return 1;
  const ControlWidth &w = kControlWidths[code];
  return version == 20 ? w.v20 : version == 21 ? w.v21 : w.v30;
}

int RvDispatchControl(FILE *stream, unsigned short code, int *extra) {
  int version = current_version();
  *extra = code == 0 ? 0 : RvControlWidth(version, code) - 1;
  if (code == 0) return 1;
  if (is_extended_control(code)) return version != 30;  // 2.x documents store nothing more
  if (code == 30 || code == 31) return read_code_echo(stream, code);
  return 0;  // records not read yet
}
