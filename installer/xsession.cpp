#include "installer/xsession.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>

#include "installer/toolkit/xstate.h"

int xerrcode = 0;

namespace {

constexpr int kErrorTextSize = 128;

}  // namespace

// Allocation failures and a refused colour release are survivable; any
// other protocol error ends the installer.
int ErrorHandler(Display* display, XErrorEvent* event) {
  XUngrabPointer(display, CurrentTime);
  xerrcode = event->error_code;
  if (event->error_code == BadAlloc) return 0;
  if (event->error_code == BadAccess && event->request_code == X_FreeColors) return 0;
  char text[kErrorTextSize];
  XGetErrorText(display, event->error_code, text, sizeof text);
  std::fprintf(stderr, "X Error: %s\n", text);
  std::fprintf(stderr, "  Major Opcode:  %d\n", event->request_code);
  std::exit(-1);
}

// The display went away (its server ended or the connection broke): no
// dialog can be answered any more, so the installer ends as it does on a
// protocol error it cannot go on from.
int ConnectionLost(Display*) {
  std::fprintf(stderr, "X Error: connection to the display lost\n");
  std::exit(-1);
}

void OInstallErrorHandler() {
  XSetErrorHandler(ErrorHandler);
  XSetIOErrorHandler(ConnectionLost);
}

void OScreenSize(unsigned* width, unsigned* height) {
  *width = static_cast<unsigned>(DisplayWidth(theDisp, theScreen));
  *height = static_cast<unsigned>(DisplayHeight(theDisp, theScreen));
}

void OCloseDisplay() {
  if (theDisp) XCloseDisplay(theDisp);
  theDisp = nullptr;
}
