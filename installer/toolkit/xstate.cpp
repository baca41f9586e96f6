/*
 * Defines the toolkit's shared X state; initapp and GetColors fill it in before any widget uses
 * it.
 */
#include "installer/toolkit/xstate.h"

Display* theDisp = nullptr;
int theScreen = 0;
int theDepth = 0;
GC theGC = nullptr;
XEvent theEvent;
Colormap theColorMap = 0;
XContext xwin_context = 0;
XpmAttributes color_attr;
unsigned long whiteC, blackC, gray50C, gray62C, gray75C, blueC, redC, deep_sky_blueC, SteelBlue1C, navyC;
const char* theFGcolor = "black";
int program = 0;
