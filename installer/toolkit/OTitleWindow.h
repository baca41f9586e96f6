// The framed window of a dialog, with its title bar.
#pragma once

#include "installer/toolkit/OWindow.h"

class OTitle;

class OTitleWindow : public OWindow {
 public:
  ~OTitleWindow() override;
  OTitle* _Title = nullptr;
  Window _focus_win = 0;

  void Create(OWindow* parent_win, int x, int y, unsigned width, unsigned height, unsigned long fg, unsigned long bg,
              const char* title);
  void Create(OWindow* parent_win, int x, int y, unsigned width, unsigned height, const char* title = "Title bar");
  void Handler() override;
};
