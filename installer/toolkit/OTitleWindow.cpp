/*
 * Title windows are plain borderless windows that create and own the OTitle bar on top; the
 * shorter Create takes the parent's colours.
 */
#include "installer/toolkit/OTitleWindow.h"

#include "installer/toolkit/OTitle.h"

// The bar is deleted along with its window.
OTitleWindow::~OTitleWindow() { delete _Title; }

void OTitleWindow::Create(OWindow* parent_win, int x_pos, int y_pos, unsigned w, unsigned h, unsigned long fg,
                          unsigned long bg, const char* title) {
  OWindow::Create(parent_win, x_pos, y_pos, w, h, fg, bg, 0);
  _Title = new OTitle;
  _Title->Create(this, title);
}

void OTitleWindow::Create(OWindow* parent_win, int x_pos, int y_pos, unsigned w, unsigned h, const char* title) {
  Create(parent_win, x_pos, y_pos, w, h, parent_win->FgColor, parent_win->BgColor, title);
}

void OTitleWindow::Handler() { OWindow::Handler(); }
