// One line of text on the dialog's face.
#pragma once

#include <string>

#include "installer/toolkit/OWindow.h"

class OAppWin;

class OLabel : public OWindow {
 public:
  std::string label;  // Johab byte string
  int (*action)(int) = nullptr;
  char* action_args = nullptr;

  void Create(OAppWin* container, int x, int y, unsigned width, unsigned height, const char* text);
  // Width the larger of width and (length + 2) * 8, height 28.
  void Create(OAppWin* container, int x, int y, unsigned width, const char* text);
  // Width (length + 2) * 8, height 28.
  void Create(OAppWin* container, int x, int y, const char* text);
  // Replaces the text, drawn at (x, y) inside the label.
  void Set_Label_String(int text_x, int text_y, const char* text);
  void Handler() override;

 private:
  void Draw();
  // Where Set_Label_String put the text; centred while negative.
  int text_x_ = -1, text_y_ = -1;
};
