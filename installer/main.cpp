// The installer: a fixed sequence of modal dialogs that installs the web
// kit (-cgi) or the word-processor suite, or removes an installed suite.
#include <cstdio>
#include <cstring>

#include "cgi/about.h"
#include "installer/archive/vfscopy.h"
#include "installer/dialogs.h"
#include "installer/hangul/Automata.h"
#include "installer/hangul/zelout.h"
#include "installer/jobs.h"
#include "installer/messages.h"
#include "installer/toolkit/ODialog.h"
#include "installer/xsession.h"

namespace {

// The one option; 0 when it is not one of ours.
int ReadOption(int argc, char** argv) {
  if (argc < 2) return 1;
  const char* option = argv[1];
  if (std::strcmp(option, "-cdrom") == 0) {
    TAPE = 0;
  } else if (std::strcmp(option, "-tape") == 0) {
    TAPE = 1;
  } else if (std::strcmp(option, "-cgi") == 0) {
    program = 1;
    job_todo = kJobCgiType;
  } else {
    return 0;
  }
  return 1;
}

constexpr const char* kUsage =
    "usage: installer [-cdrom | -tape | -cgi | --help | --version]\n"
    "  -cdrom  install the suite from the medium in this folder (the default)\n"
    "  -tape   install the suite from tape\n"
    "  -cgi    install the web kit and write /etc/zelcgi.sty\n";

}  // namespace

int main(int argc, char** argv) {
  int status = RvAnswerCommandLine(argc, argv, "installer", kUsage);
  if (status >= 0) return status;
  if (!ReadOption(argc, argv)) {
    std::fprintf(stderr, "usage: %s -tape [-cdrom]\n", argv[0]);
    return 0;
  }
  topWin = new OWindow;
  OInstallErrorHandler();
  topWin->initapp();
  topWin->GetColors();
  theGC = topWin->GetGC();
  InitHanDll();
  MessagesToJohab();
  converter = convert_3_to_johab;
  keyboard = 2;
  OScreenSize(&ScreenWidth, &ScreenHeight);
  GetSystemType(SysData.systemkind);
  tar_set_progress(SendToWindow);
  // In tape mode the suite installer copies nothing.
  if (program == 1 || !TAPE) EnsureArchivesPresent(program == 1);
  RunJobs(kDialogHooks);
  hsm_job_exit(exit_status);
}
