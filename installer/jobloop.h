// The installer's job loop: which dialog follows which answer. The dialogs
// and the work behind them are reached through hooks, so the order of the
// jobs (the history, back, tape mode, the checks that send a dialog round
// again) is plain code, tested without a display.
#pragma once

#include "installer/Lists.h"

// Jobs. The keyboard dialog is one dialog reached from two products, so it
// has a job for each.
enum Job {
  kJobType = 1,       // suite: install, uninstall or leave
  kJobKbdSuite,       // keyboard layout, suite
  kJobSelect,         // what to install
  kJobDest,           // suite directory
  kJobSuiteCopy,      // unpacking the suite
  kJobSuiteEnd,       // suite closing message
  kJobUninst,         // directory to remove
  kJobCgiType,        // web kit: install or leave
  kJobKbdCgi,         // keyboard layout, web kit
  kJobCgiDest,        // CGI directory
  kJobCgiCopy,        // unpacking the CGI programs
  kJobCgiSampleDest,  // samples directory
  kJobCgiSampleCopy,  // unpacking the samples
  kJobCgiEnd,         // web-kit closing message
  kJobQuit,
};

// Button codes.
enum ButtonCode {
  kButtonYes = 1,
  kButtonNo = 2,
  kButtonExit = 3,
  kButtonContinue = 4,
  kButtonBack = 5,
  kButtonInstall = 11,
  kButtonUninstall = 12,
  kButtonTwoSet = 21,
  kButtonThreeSet = 22,
};

// A copy job's result when an archive was not unpacked whole and the user
// has been told so: the installer ends with status 1.
constexpr int kCopyFailed = -1;

struct JobHooks {
  // Shows the job's dialog (or does its copying) and returns the code of
  // the button that ended it (a copy: kCopyFailed, or 0 unless a button
  // was pressed).
  int (*run)(int job);
  // After "continue" in a directory dialog: 1 when the directory may be
  // used, 0 to show the same dialog again.
  int (*directory_check)();
  // After "continue" in the uninstall dialog: 1 when the directory was
  // removed (and the user told), 0 to show the same dialog again.
  int (*uninstall)();
  // After the samples were copied into samples_dir.
  void (*write_style)(const char* samples_dir);
};

extern int job_todo;
extern int TAPE;
extern Stacks<int> history;
// The status the installer ends with once the loop is done.
extern int exit_status;

// The folder a copy job unpacks into: the one its own directory dialog
// accepted last (DestDirName when the check passed), "" before that. Each
// copy keeps its own, so that going back through the other dialogs never
// hands a copy another dialog's folder.
const char* CopyDestination(int copy_job);

// Runs the job named by job_todo and chooses the next one.
void RunJob(const JobHooks& hooks);
// Runs jobs until the user leaves or the last dialog is closed.
void RunJobs(const JobHooks& hooks);
