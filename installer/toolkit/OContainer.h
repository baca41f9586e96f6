// A dialog: the container of its widgets inside a framed title window. It
// keeps its children in fixed arrays and moves the keyboard focus among
// its text fields and buttons.
#pragma once

#include "installer/toolkit/OWindow.h"

class OTitleWindow;
class OMessageWindow;
class OLabel;
class OText;
class ODrawButton;
class OToggle;

constexpr int kMaxChildren = 20;

class OAppWin : public OWindow {
 public:
  // Forgets every window's context entry, destroys the windows, then frees
  // the objects.
  ~OAppWin() override;

  OTitleWindow* _TitleWindow = nullptr;
  OMessageWindow* _MessageWindow[kMaxChildren] = {};
  OLabel* _LabelWindow[kMaxChildren] = {};
  OText* _TextWindow[kMaxChildren] = {};
  ODrawButton* _ButtonWindow[kMaxChildren] = {};
  OToggle* _ToggleWindow[kMaxChildren] = {};
  int total_message = 0, total_label = 0, total_text = 0, which_text = 0, total_button = 0, which_button = 0,
      total_toggle = 0;

  void Create(OWindow* parent_win, int x, int y, unsigned width, unsigned height);
  // Shows the dialog and hands the focus to the remembered field or button.
  void MapWindow();
  // Takes the focus back and hides the dialog.
  void UnmapWindow();

  // Every text field and button except keep loses the focus.
  void DropFocusExcept(const OWindow* keep);
  int IndexOfText(const OText* text) const;
  int IndexOfButton(const ODrawButton* button) const;
};
