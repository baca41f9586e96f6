// The toolkit's shared X state, set once at start-up.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/xpm.h>

extern Display* theDisp;
extern int theScreen;
extern int theDepth;
extern GC theGC;
extern XEvent theEvent;
extern Colormap theColorMap;
extern XContext xwin_context;
extern XpmAttributes color_attr;
extern unsigned long whiteC, blackC, gray50C, gray62C, gray75C, blueC, redC, deep_sky_blueC, SteelBlue1C, navyC;
extern const char* theFGcolor;

// Which product the installer installs: 0 the suite, 1 the web kit. The
// base window's background logo follows it.
extern int program;
