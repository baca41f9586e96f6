/*
 * Implements the base of the X widget classes and the shared event loop. initapp opens the
 * display, makes a private colormap, covers the screen with an override-redirect window that shows
 * a logo, and grabs the server unless told not to. GetColors then fills the shared colour globals.
 * The two must run in that order and before any widget's Create, because CreateWidgetWindow reads
 * whiteC and gray50C and Create reads blackC. Each widget window is saved under xwin_context, so
 * that DispatchEvent can find its object and call Handler, which reads the event from theEvent and
 * draws with the shared theGC.
 */
#include "installer/toolkit/OWindow.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>

#include "installer/toolkit/OArt.h"

OWindow* theBaseWindow = nullptr;

namespace {

// Tests and users who keep their desktop usable while the installer runs
// set ZEL_INSTALLER_NO_GRAB=1: everything else stays the same.
bool ServerGrabWanted() {
  // Only the exact value "1" turns the grab off: "yes", "true" or "0" still grab.
  const char* value = getenv("ZEL_INSTALLER_NO_GRAB");
  return !(value && strcmp(value, "1") == 0);
}

// Xpm wants writable tables; it only reads them.
char** XpmData(OPicture picture) { return const_cast<char**>(picture); }

}  // namespace

OWindow::~OWindow() { Unregister(); }

void OWindow::initapp() {
  AppDone = 0;
  // The context must exist before any widget's Register, so initapp comes first.
  xwin_context = XUniqueContext();
  theDisp = XOpenDisplay(nullptr);
  if (!theDisp) {
    fprintf(stderr, "Can't open display\n");
    exit(1);
  }
  theBaseWindow = this;
  theScreen = DefaultScreen(theDisp);
  theDepth = DefaultDepth(theDisp, theScreen);
  parent = RootWindow(theDisp, theScreen);
  Visual* visual = DefaultVisual(theDisp, theScreen);
  // All colours are allocated in this private map, by Color and XAllocColor here and by Xpm
  // through color_attr, so that pixels match across widgets.
  theColorMap = XCreateColormap(theDisp, parent, visual, AllocNone);
  memset(&color_attr, 0, sizeof color_attr);
  color_attr.valuemask = XpmColormap;
  color_attr.colormap = theColorMap;

  x = y = 0;
  width = DisplayWidth(theDisp, theScreen);
  height = DisplayHeight(theDisp, theScreen);
  XSetWindowAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.background_pixel = 0;
  attributes.border_pixel = 1;
  // With override_redirect set, a window manager neither places nor decorates the full-screen
  // window.
  attributes.override_redirect = True;
  attributes.colormap = theColorMap;
  xid = XCreateWindow(theDisp, parent, 1, 1, width, height, 0, theDepth, InputOutput, visual,
                      CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWColormap, &attributes);

  Window colormap_windows[1] = {xid};
  Atom property = XInternAtom(theDisp, "WM_COLORMAP_WINDOWS", False);
  XChangeProperty(theDisp, parent, property, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(colormap_windows), 1);

  FgColor = Color(theFGcolor);
  XColor gray;
  memset(&gray, 0, sizeof gray);
  // Each channel is 0xC000 of 0xFFFF, a 75% gray; GetColors reuses this pixel as gray75C.
  gray.red = gray.green = gray.blue = 0xC000;
  gray.flags = DoRed | DoGreen | DoBlue;
  XAllocColor(theDisp, theColorMap, &gray);
  BgColor = gray.pixel;

  // The base window is never registered under xwin_context, so DispatchEvent finds no object for
  // its events and drops them.
  XSelectInput(theDisp, xid, ExposureMask | KeyPressMask | ButtonPressMask | ColormapChangeMask);

  Pixmap logo = 0;
  // A program value of 1 selects the web kit logo; any other value selects the suite logo.
  if (XpmCreatePixmapFromData(theDisp, xid, XpmData(program == 1 ? logo_cgi_xpm : logo_suite_xpm), &logo, nullptr,
                              &color_attr) == XpmSuccess) {
    XSetWindowBackgroundPixmap(theDisp, xid, logo);
    // The pixmap can be freed at once, because the server keeps the background it was given.
    XFreePixmap(theDisp, logo);
  }

  XMapWindow(theDisp, xid);
  XFlush(theDisp);
  if (ServerGrabWanted()) XGrabServer(theDisp);
  XInstallColormap(theDisp, theColorMap);
  XDefineCursor(theDisp, parent, XCreateFontCursor(theDisp, XC_arrow));
  XFlush(theDisp);
}

void OWindow::GetColors() {
  // On a one-bit screen, white and gray50 both become black, so the bevel colours Up and Down end
  // up equal there.
  const bool one_bit = theDepth == 1;
  gray75C = BgColor;
  SteelBlue1C = Color("SteelBlue1");
  deep_sky_blueC = Color("deep sky blue");
  whiteC = Color(one_bit ? "black" : "white");
  gray50C = Color(one_bit ? "black" : "gray50");
  blackC = Color("black");
  gray62C = Color("gray62");
  blueC = Color("blue");
  redC = Color("red");
  navyC = Color("navy");
}

unsigned long OWindow::Color(const char* name) {
  XColor screen_color, exact_color;
  memset(&screen_color, 0, sizeof screen_color);
  if (!XAllocNamedColor(theDisp, theColorMap, name, &screen_color, &exact_color)) {
    printf("Can't alloc colors!\n");
    fflush(stdout);
    // A name that cannot be allocated yields the screen's black pixel, so the callers always get a
    // usable pixel.
    return BlackPixel(theDisp, theScreen);
  }
  return screen_color.pixel;
}

// The GC is new and owned by the caller; the demo stores it as the shared theGC that Pen changes.
GC OWindow::GetGC() { return XCreateGC(theDisp, xid, 0, nullptr); }

void OWindow::Create(OWindow* parent_win, int x_pos, int y_pos, unsigned w, unsigned h, unsigned long fg,
                     unsigned long bg, unsigned border) {
  width = w;
  height = h;
  FgColor = fg;
  BgColor = bg;
  bdwidth = border;
  // The border is always drawn in blackC, and the event mask leaves out ColormapChangeMask.
  CreateWidgetWindow(parent_win->xid, x_pos, y_pos, w, h, blackC, ExposureMask | KeyPressMask | ButtonPressMask);
}

void OWindow::Create(OWindow* parent_win, int x_pos, int y_pos, unsigned w, unsigned h) {
  Create(parent_win, x_pos, y_pos, w, h, parent_win->FgColor, parent_win->BgColor, 0);
}

void OWindow::CreateWidgetWindow(Window parent_window, int x_pos, int y_pos, unsigned window_width,
                                 unsigned window_height, unsigned long border_pixel, long event_mask) {
  // A widget draws in its own coordinates; the position goes to X only.
  x = y = 0;
  parent = parent_window;
  Up = whiteC;
  // Up and Down are the light and dark bevel colours that the default Handler draws with.
  Down = gray50C;
  xid = XCreateSimpleWindow(theDisp, parent_window, x_pos, y_pos, window_width, window_height, bdwidth, border_pixel,
                            BgColor);
  XSelectInput(theDisp, xid, event_mask);
  Register();
  XMapWindow(theDisp, xid);
}

void OWindow::Register() {
  if (XSaveContext(theDisp, xid, xwin_context, reinterpret_cast<XPointer>(this)) != 0) {
    fprintf(stderr, "Error saving context data\n");
    exit(1);
  }
  registered_ = true;
}

void OWindow::Unregister() {
  // The display check lets objects that are destroyed after the display is closed (with theDisp
  // set to null) skip the X call.
  if (registered_ && theDisp) XDeleteContext(theDisp, xid, xwin_context);
  registered_ = false;
}

Pixmap OWindow::CreatePicture(OPicture picture) const {
  Pixmap pixmap = 0, mask = 0;
  if (!picture || XpmCreatePixmapFromData(theDisp, xid, XpmData(picture), &pixmap, &mask, &color_attr) != XpmSuccess)
    return 0;
  // The mask is discarded, so callers get the pixmap alone and must free it themselves.
  if (mask) XFreePixmap(theDisp, mask);
  return pixmap;
}

void OWindow::Pen(unsigned long pixel, int line_width) {
  // Pen changes the single shared theGC, so every drawing sets its own pen first instead of
  // relying on what an earlier one left.
  XSetForeground(theDisp, theGC, pixel);
  XSetLineAttributes(theDisp, theGC, line_width, LineSolid, CapButt, JoinMiter);
}

void OWindow::MapWindow() { XMapWindow(theDisp, xid); }

void OWindow::UnmapWindow() { XUnmapWindow(theDisp, xid); }

void OWindow::DispatchEvent() {
  // Returns at once when nothing is queued; OWaitEvent is the blocking wait.
  if (XPending(theDisp) == 0) return;
  XNextEvent(theDisp, &theEvent);
  XPointer object = nullptr;
  if (XFindContext(theDisp, theEvent.xany.window, xwin_context, &object) == 0 && object)
    reinterpret_cast<OWindow*>(object)->Handler();
}

void OWindow::Handler() {
  if (theEvent.type == ColormapNotify) {
    printf("ColormapNotify\n");
    return;
  }
  // Only the last Expose of a series (count 0) for this window redraws, so a burst of exposures
  // draws the bevel once.
  if (theEvent.type != Expose || theEvent.xexpose.window != xid || theEvent.xexpose.count != 0) return;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // The outer 4-pixel lines are Up on the top and left and Down on the bottom and right; the inner
  // 2-pixel lines then swap the two colours.
  Pen(Up, 4);
  XDrawLine(theDisp, xid, theGC, 0, 0, w, 0);
  XDrawLine(theDisp, xid, theGC, 0, 0, 0, h);
  Pen(Down, 4);
  XDrawLine(theDisp, xid, theGC, w, h, 0, h);
  XDrawLine(theDisp, xid, theGC, w, h, w, 0);
  Pen(Down, 2);
  XDrawLine(theDisp, xid, theGC, 0, 0, w + 1, 0);
  XDrawLine(theDisp, xid, theGC, 0, 0, 0, h + 1);
  Pen(Up, 2);
  XDrawLine(theDisp, xid, theGC, w + 1, h + 1, 0, h + 1);
  XDrawLine(theDisp, xid, theGC, w + 1, h + 1, w + 1, 0);
  // Leaves the GC in FgColor at width 1 for whatever draws next.
  Pen(FgColor, 1);
}

bool OTabBackwards() {
  // The Shift state seen at the press is kept until the matching release. For example, with Shift
  // down, Tab pressed, Shift released and then Tab released, the release still returns true.
  static bool shift_at_press = false;
  const bool shifted = (theEvent.xkey.state & ShiftMask) != 0;
  if (theEvent.type == KeyPress) {
    shift_at_press = shifted;
    return shifted;
  }
  const bool backwards = shifted || shift_at_press;
  shift_at_press = false;
  return backwards;
}

int OWaitEvent(int timeout_ms) {
  // Events that Xlib has already read into its queue no longer show on the socket, so poll alone
  // could block while they wait.
  if (XPending(theDisp) > 0) return 1;
  pollfd connection = {ConnectionNumber(theDisp), POLLIN, 0};
  int ready;
  do {
    ready = poll(&connection, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  // XPending reads what arrived (and notices a closed connection).
  return ready > 0 && XPending(theDisp) > 0 ? 1 : 0;
}

void OWaitEvent() { OWaitEvent(-1); }
