// The root of the installer's widget classes: one object per X window.
// Every widget registers itself under xwin_context for its window, and the
// dispatcher hands each event to the object of its window through Handler.
#pragma once

#include "installer/toolkit/xstate.h"

// States of a text field.
enum { ENGLISH = 0, HANGUL = 1, ENGONLY = 2 };
// States of a toggle.
enum { NO = 0, YES = 1 };

// A picture is XPM data: a table of text lines.
using OPicture = const char* const*;

class OWindow {
 public:
  OWindow() = default;
  OWindow(const OWindow&) = delete;
  OWindow& operator=(const OWindow&) = delete;
  // Removes the window's context entry, so that later events of the
  // window find no object.
  virtual ~OWindow();

  int AppDone = 0;
  Window xid = 0;
  Window parent = 0;
  unsigned x = 0, y = 0, width = 0, height = 0, bdwidth = 0;
  unsigned long FgColor = 0, BgColor = 0, Up = 0, Down = 0, Normal = 0, Reverse = 0, Char = 0;
  Pixmap Pattern = 0;

  // Opens the display and covers the screen with the base window.
  void initapp();
  void GetColors();
  unsigned long Color(const char* name);
  GC GetGC();

  void Create(OWindow* parent_win, int x, int y, unsigned width, unsigned height, unsigned long fg,
              unsigned long bg, unsigned border);
  void Create(OWindow* parent_win, int x, int y, unsigned width, unsigned height);

  void MapWindow();
  void UnmapWindow();
  void DispatchEvent();

  void SetWidth(unsigned value) { width = value; }
  void SetHeight(unsigned value) { height = value; }
  void SetBorder(unsigned value) { bdwidth = value; }
  void SetForeground(const char* name) { FgColor = Color(name); }
  void SetBackground(const char* name) { BgColor = Color(name); }

  virtual void Handler();

  // Forgets the context entry (idempotent): events of the window are then
  // dropped by the dispatcher.
  void Unregister();

 protected:
  // The common part of every widget's creation, once the caller has set
  // width, height, the colours and the border: the simple window (which
  // may be larger than width x height), its events, the context entry;
  // the window is mapped.
  void CreateWidgetWindow(Window parent_window, int x, int y, unsigned window_width, unsigned window_height,
                          unsigned long border_pixel, long event_mask);
  // Registers this object for its window; ends the process when the
  // context manager refuses.
  void Register();
  // A pixmap of picture for this window's screen in the private colormap;
  // 0 when the picture cannot be made.
  Pixmap CreatePicture(OPicture picture) const;
  // A pressable widget's geometry and colours (buttons and toggles): the
  // face in Normal, the label in Char, no border.
  void SetPressableFace(unsigned w, unsigned h, unsigned long fg, unsigned long bg) {
    width = w;
    height = h;
    FgColor = fg;
    BgColor = bg;
    bdwidth = 0;
    Normal = gray75C;
    Reverse = gray62C;
    Char = blackC;
  }
  // Sets the shared GC's foreground and line width for one drawing.
  static void Pen(unsigned long pixel, int line_width = 1);

 private:
  bool registered_ = false;
};

// Whether a Tab walks backwards: Shift held when the Tab key went down or
// when it comes up, since people let go of the two keys in either order.
// Called for the KeyPress and for the KeyRelease of every Tab.
bool OTabBackwards();

// The base window that initapp covered the screen with.
extern OWindow* theBaseWindow;

// Blocks on the X connection until an event is pending: the dialogs wait
// with this instead of polling ODispatchEvent.
void OWaitEvent();
// Waits at most timeout_ms; returns 1 when an event is pending.
int OWaitEvent(int timeout_ms);
