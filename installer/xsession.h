// The display calls the installer's driver needs beyond building dialogs:
// the X error handler, the screen's size and closing the display. They
// live here, beside the toolkit, so that the driver makes no X call.
#pragma once

// Code of the last X protocol error.
extern int xerrcode;

// Protocol errors go to the installer's handler; a lost display ends the
// installer with the same status as an error it cannot go on from (-1).
void OInstallErrorHandler();
void OScreenSize(unsigned* width, unsigned* height);
void OCloseDisplay();
