// A one-line text field. Keys go through the Hangul input automaton; the
// field holds at most 99 characters and never more than its width shows.
#pragma once

#include "installer/toolkit/OWindow.h"

class OAppWin;

class OText : public OWindow {
 public:
  ~OText() override;
  OAppWin* _Container = nullptr;
  int focus = 0;
  unsigned char_x = 0, char_y = 0, char_height = 14, cpos = 0, strp = 0;
  unsigned short* TextStr = nullptr;  // CharNum elements
  int CharNum = 100;
  int state = HANGUL;

  void Create(OAppWin* container, int x, int y, unsigned width, unsigned height, unsigned border);
  void Create(OAppWin* container, int x, int y, unsigned width, unsigned height);
  // Height 21.
  void Create(OAppWin* container, int x, int y, unsigned width);
  // Room for n Hangul characters: width (n + 2) * 16, height 21.
  void CreateForChars(OAppWin* container, int x, int y, int n);

  void SetState(int new_state);
  // Replaces the text with a Johab byte string.
  void SetString(const char* text);
  // Mode 0 gives target the focus, mode 1 takes it away.
  void FocusWindow(int mode, OText* target);
  void SetCurSor(const unsigned short* text, unsigned length);
  void ReSetCurSor(const unsigned short* text, unsigned length);
  void Handler() override;

 private:
  void Append(unsigned short ch);
  // Appends the syllable being composed, if any.
  void Commit();
  void Redraw();
  void DrawFrame();
  void OnKeyPress();
  void OnKeyRelease();
  void MoveFocusByTab(bool backwards);
  void MoveFocusVertically(bool up);
};
