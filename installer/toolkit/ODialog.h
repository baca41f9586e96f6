// Building dialogs: the installer makes every dialog with these calls and
// waits for its answer with OWaitEvent and ODispatchEvent.
#pragma once

#include "installer/toolkit/OArt.h"
#include "installer/toolkit/OContainer.h"
#include "installer/toolkit/ODrawButton.h"
#include "installer/toolkit/OLabel.h"
#include "installer/toolkit/OMessageWindow.h"
#include "installer/toolkit/OText.h"
#include "installer/toolkit/OTitle.h"
#include "installer/toolkit/OTitleWindow.h"
#include "installer/toolkit/OToggle.h"

// A dialog titled title (a Johab byte string) whose face is width x height,
// in a title window of width x (height + 33) at (x, y) on the base window.
OAppWin* OCreateAppWin(const char* title, int x, int y, unsigned width, unsigned height);

// Each adding function refuses a 21st child of its kind: null (0 for the
// message count) and nothing created.
int OAddMessageWin(OAppWin* win, const char* const* table, int x, int y, unsigned width, unsigned height);
ODrawButton* OAddDrawButton(OAppWin* win, int x, int y, unsigned width, unsigned height, OPicture up,
                            OPicture down, int (*action)(int), int data);
OLabel* OAddLabel(OAppWin* win, const char* text, int x, int y, unsigned width, unsigned height);
OText* OAddText(OAppWin* win, int x, int y, unsigned width, unsigned height, int state, const char* initial);
OToggle* OAddToggle(OAppWin* win, int x, int y, int initial_state);

// Handles at most one pending event; returns at once when none is pending.
void ODispatchEvent();
