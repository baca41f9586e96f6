/*
 * Builds dialogs: a title window is created on theBaseWindow, the OAppWin face is created inside
 * it, and children are then created on the face. Message windows and labels are recorded in the
 * face's arrays here. Draw buttons, text fields and toggles record themselves in their own Create,
 * so their adders only check the count before creating. Nothing is built until theBaseWindow
 * exists.
 */
#include "installer/toolkit/ODialog.h"

namespace {

// The frame and title bar take 33 pixels of height and 11 of width.
constexpr unsigned kTitleExtraHeight = 33;
constexpr unsigned kFrameExtraWidth = 11;
constexpr int kFaceX = 5;
constexpr int kFaceY = 27;

}  // namespace

OAppWin* OCreateAppWin(const char* title, int x, int y, unsigned width, unsigned height) {
  if (!theBaseWindow) return nullptr;
  // Widths of 11 or less become 12, so the face is at least 1 pixel wide; width 300 and height 200
  // give a 300 x 233 title window and a 289 x 200 face at (5, 27).
  width = width > kFrameExtraWidth ? width : kFrameExtraWidth + 1;
  height = height > 0 ? height : 1;
  auto* win = new OAppWin;
  win->_TitleWindow = new OTitleWindow;
  win->_TitleWindow->Create(theBaseWindow, x, y, width, height + kTitleExtraHeight, title ? title : "");
  win->total_message = win->total_label = 0;
  win->Create(win->_TitleWindow, kFaceX, kFaceY, width - kFrameExtraWidth, height);
  return win;
}

int OAddMessageWin(OAppWin* win, const char* const* table, int x, int y, unsigned width, unsigned height) {
  if (!win || win->total_message >= kMaxChildren) return 0;
  auto* message = new OMessageWindow;
  message->Create(win, x, y, width, height, table);
  win->_MessageWindow[win->total_message++] = message;
  // Returns the count after adding, so the first message window gives 1.
  return win->total_message;
}

ODrawButton* OAddDrawButton(OAppWin* win, int x, int y, unsigned width, unsigned height, OPicture up,
                            OPicture down, int (*action)(int), int data) {
  if (!win || win->total_button >= kMaxChildren) return nullptr;
  auto* button = new ODrawButton;
  button->Create(win, x, y, width, height, up, down, action, data);
  return button;
}

OLabel* OAddLabel(OAppWin* win, const char* text, int x, int y, unsigned width, unsigned height) {
  if (!win || win->total_label >= kMaxChildren) return nullptr;
  auto* label = new OLabel;
  label->Create(win, x, y, width, height, text);
  win->_LabelWindow[win->total_label++] = label;
  return label;
}

OText* OAddText(OAppWin* win, int x, int y, unsigned width, unsigned height, int state, const char* initial) {
  if (!win || win->total_text >= kMaxChildren) return nullptr;
  auto* text = new OText;
  text->Create(win, x, y, width, height);
  text->SetState(state);
  text->SetString(initial);
  return text;
}

OToggle* OAddToggle(OAppWin* win, int x, int y, int initial_state) {
  if (!win || win->total_toggle >= kMaxChildren) return nullptr;
  auto* toggle = new OToggle;
  toggle->Create(win, x, y, initial_state);
  return toggle;
}

void ODispatchEvent() {
  if (theBaseWindow) theBaseWindow->DispatchEvent();
}
