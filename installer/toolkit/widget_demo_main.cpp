// widget-demo: one dialog of the installer's toolkit, built through the
// dialog-building layer only. Every button press prints "button CODE"; the
// last button (나가기) then prints the two fields as UTF-8 and the toggles'
// states, and the program ends.
//
//   ZEL_INSTALLER_NO_GRAB=1 widget-demo [-3]
//
// -3 types Hangul in the 3-set layout instead of the 2-set one.
#include <cstdio>
#include <cstring>
#include <string>

#include "installer/hangul/Automata.h"
#include "installer/toolkit/ODialog.h"
#include "installer/hangul/johab.h"
#include "installer/hangul/zelout.h"

namespace {

constexpr int kQuitCode = 3;
bool quit_requested = false;

int PrintButton(int code) {
  printf("button %d\n", code);
  fflush(stdout);
  if (code == kQuitCode) quit_requested = true;
  return 1;
}

std::string FieldAsUtf8(const OText* field) {
  unsigned char bytes[2 * 100 + 1] = {};
  int2char(field->TextStr, bytes, sizeof bytes);
  return johab::BytesToUtf8(reinterpret_cast<const char*>(bytes));
}

struct DemoTexts {
  std::string title = johab::Utf8ToBytes("위젯 보기");
  std::string lines[3] = {johab::Utf8ToBytes("설치관리자의 위젯들입니다. 위 칸은 한글, 아래 칸은 영문만."),
                          johab::Utf8ToBytes("<Tab> 다음 항목, <F2> 한/영 전환, <Space> 단추 누르기."), ""};
  const char* table[4] = {lines[0].c_str(), lines[1].c_str(), nullptr, nullptr};
  std::string label = johab::Utf8ToBytes("선택 사항");
};

}  // namespace

int main(int argc, char** argv) {
  keyboard = argc > 1 && strcmp(argv[1], "-3") == 0 ? 3 : 2;
  converter = convert_3_to_johab;

  OWindow top;
  top.initapp();
  top.GetColors();
  theGC = top.GetGC();
  InitHanDll();

  DemoTexts texts;
  const unsigned width = 480, height = 240;
  const unsigned screen_width = top.width, screen_height = top.height;
  OAppWin* dialog = OCreateAppWin(texts.title.c_str(), static_cast<int>((screen_width - width) / 2),
                                  static_cast<int>((screen_height - height) / 2), width, height);
  OAddMessageWin(dialog, texts.table, 20, 20, 440, 45);
  OText* hangul = OAddText(dialog, 40, 75, 400, 20, HANGUL, "");
  OText* english = OAddText(dialog, 40, 105, 400, 20, ENGONLY, "");
  OAddLabel(dialog, texts.label.c_str(), 24, 140, 100, 20);
  OToggle* first = OAddToggle(dialog, 140, 140, YES);
  OToggle* second = OAddToggle(dialog, 180, 140, NO);
  OAddDrawButton(dialog, 57, 174, 90, 46, continu1_xpm, continu2_xpm, PrintButton, 4);
  OAddDrawButton(dialog, 195, 174, 90, 46, before1_xpm, before2_xpm, PrintButton, 5);
  OAddDrawButton(dialog, 333, 174, 90, 46, exit1_xpm, exit2_xpm, PrintButton, kQuitCode);
  XFlush(theDisp);

  while (!quit_requested) {
    OWaitEvent();
    ODispatchEvent();
  }

  printf("hangul %s\n", FieldAsUtf8(hangul).c_str());
  printf("english %s\n", FieldAsUtf8(english).c_str());
  printf("toggles %d %d\n", first->state, second->state);
  fflush(stdout);
  delete dialog;
  XCloseDisplay(theDisp);
  theDisp = nullptr;
  CloseHanDll();
  return 0;
}
