// The navy title bar of a dialog: an icon and the title in white.
#pragma once

#include "installer/toolkit/OWindow.h"

class OTitleWindow;

class OTitle : public OWindow {
 public:
  ~OTitle() override;
  const char* title = nullptr;  // Johab byte string, owned

  // The bar at (3, 3), as wide as the title window less 6, 22 high.
  void Create(OTitleWindow* title_window, const char* title_text);
  void Handler() override;

 private:
  void DrawIcon();
};
