// Lines of text, 20 pixels apart: the message part of a dialog.
#pragma once

#include "installer/toolkit/OWindow.h"

class OAppWin;

class OMessageWindow : public OWindow {
 public:
  // NULL-terminated table of Johab lines; the caller keeps it alive.
  const char* const* message = nullptr;

  void Create(OAppWin* container, int x, int y, unsigned width, unsigned height, const char* const* table);
  void SetInfoString();
  void Handler() override;
};
