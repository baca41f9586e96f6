// The installer's dialogs and the work behind them, as the job loop's hooks.
#pragma once

#include "installer/jobloop.h"

class OWindow;

// The application and the screen the dialogs are centred on, set up by main.
extern OWindow* topWin;
extern unsigned ScreenWidth, ScreenHeight;

// The dialog of each job, the directory checks, the uninstall and the style
// file: what RunJobs is given.
extern const JobHooks kDialogHooks;

// Closes the display and the fonts and ends the installer.
[[noreturn]] void hsm_job_exit(int status = 0);

// Before the first dialog: when archives of the product (the web kit, or
// the suite) are not in the folder the installer was started in, says so
// and which, and ends the installer with status 1 once that is read.
void EnsureArchivesPresent(bool web_kit);

// Shows one line (a file being written) in the progress window of the
// running copy job; leaving from there ends the installer.
void SendToWindow(const char* line);
