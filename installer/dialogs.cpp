// The installer's dialogs: each dialog built through the toolkit, and the
// work behind it (the copies, the uninstall, the checks). The order of the
// dialogs is the job loop's.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "installer/dialogs.h"

#include "installer/hangul/Automata.h"
#include "installer/toolkit/ODialog.h"
#include "installer/jobloop.h"
#include "installer/jobs.h"
#include "installer/messages.h"
#include "installer/archive/vfscopy.h"
#include "installer/xsession.h"
#include "installer/hangul/zelout.h"

int job_dialog = 0;
int hsm_button_selected = 0;
OWindow* topWin = nullptr;
unsigned ScreenWidth = 0, ScreenHeight = 0;

namespace {

// Progress lines are shown after this many events have had their turn.
constexpr int kDispatchesPerLine = 50;

struct ButtonArt {
  OPicture up, down;
};
const ButtonArt kArtYes{yes1, yes2};
const ButtonArt kArtNo{no1, no2};
const ButtonArt kArtExit{exit1_xpm, exit2_xpm};
const ButtonArt kArtContinue{continu1_xpm, continu2_xpm};
const ButtonArt kArtConfirm{confirm1_xpm, confirm2_xpm};
const ButtonArt kArtBack{before1_xpm, before2_xpm};
const ButtonArt kArtInstall{cdinstall1_xpm, cdinstall2_xpm};
const ButtonArt kArtUninstall{uninst1, uninst2};
const ButtonArt kArtTwoSet{two1_xpm, two2_xpm};
const ButtonArt kArtThreeSet{three1_xpm, three2_xpm};

struct ButtonSpec {
  int x;
  const ButtonArt* art;
  int code;
};
constexpr unsigned kButtonWidth = 90, kButtonHeight = 46;

// The dialogs that are built once and shown again keep what was typed or
// toggled in them.
OAppWin* typeWin;
OAppWin* kbdWin;
OAppWin* HSSelectDlgW;
OAppWin* HSMDestDlgW;
OAppWin* HSMInstlDlgW;
OAppWin* HSMDelDestDlgW;
OAppWin* HSMDelDlgW;
OAppWin* cgi_type_win;
OAppWin* cgi_dest_win;
OAppWin* cgi_install_dlg_win;
OAppWin* cgi_sample_win;
OAppWin* cgi_sample_install_dlg_win;

int select_button(int data) {
  hsm_button_selected = data;
  return 1;
}

int MessageHeight(const char** table) { return 20 * GetMessageLine(table); }

// Centred on the screen; a dialog larger than the screen starts at its edge.
int Centre(unsigned screen, unsigned size) { return size < screen ? static_cast<int>((screen - size) / 2) : 0; }

OAppWin* NewDialog(unsigned width, unsigned height) {
  return OCreateAppWin(kDialogTitle, Centre(ScreenWidth, width), Centre(ScreenHeight, height), width, height);
}

void AddButtons(OAppWin* win, int y, std::initializer_list<ButtonSpec> buttons) {
  for (const ButtonSpec& b : buttons)
    OAddDrawButton(win, b.x, y, kButtonWidth, kButtonHeight, b.art->up, b.art->down, select_button, b.code);
}

int WaitForButton() {
  while (hsm_button_selected == 0) {
    OWaitEvent();
    ODispatchEvent();
  }
  return hsm_button_selected;
}

// The dialog pattern: build the window on first use, else show it again;
// wait for a button; hide the window (what was typed in it stays).
template <typename Build>
int ShowAndWait(OAppWin*& win, Build build) {
  hsm_button_selected = 0;
  if (win) win->MapWindow();
  else win = build();
  const int result = WaitForButton();
  win->UnmapWindow();
  return result;
}

// A message dialog is built anew for every message and destroyed after.
int MessageDialog(const char** table, unsigned width, std::initializer_list<ButtonSpec> buttons) {
  hsm_button_selected = 0;
  const int h = MessageHeight(table);
  OAppWin* win = NewDialog(width, static_cast<unsigned>(h + 111));
  OAddMessageWin(win, table, 20, 20, width - 40, static_cast<unsigned>(h + 5));
  AddButtons(win, h + 45, buttons);
  const int result = WaitForButton();
  win->UnmapWindow();
  delete win;
  return result;
}

int hsm_confirm_dlg(const char** table) {
  MessageDialog(table, 400, {{155, &kArtConfirm, kButtonContinue}});
  return kButtonContinue;
}

int hsm_yesno_dlg(const char** table) {
  return MessageDialog(table, 400, {{73, &kArtYes, kButtonYes}, {236, &kArtNo, kButtonNo}}) == kButtonYes;
}

int hsm_end_dlg(const char** table) {
  MessageDialog(table, 450, {{180, &kArtExit, kButtonContinue}});
  return kButtonContinue;
}

// A dialog with one message and three or four buttons in a row.
OAppWin* TableDialog(unsigned width, unsigned extra, const char** table, int button_y,
                     std::initializer_list<ButtonSpec> buttons) {
  const int h = MessageHeight(table);
  OAppWin* win = NewDialog(width, static_cast<unsigned>(h) + extra);
  OAddMessageWin(win, table, 20, 20, width - 40, static_cast<unsigned>(h + 5));
  AddButtons(win, h + button_y, buttons);
  return win;
}

int hsm_job_type() {
  return ShowAndWait(typeWin, [] {
    return TableDialog(500, 111, F_Win_txt, 45,
                       {{57, &kArtInstall, kButtonInstall}, {204, &kArtUninstall, kButtonUninstall},
                        {351, &kArtExit, kButtonExit}});
  });
}

int cgi_job_type() {
  return ShowAndWait(cgi_type_win, [] {
    return TableDialog(500, 131, INSTALL_CGI_TXT, 65, {{106, &kArtInstall, kButtonInstall}, {302, &kArtExit, kButtonExit}});
  });
}

int hsm_job_kbd() {
  return ShowAndWait(kbdWin, [] {
    return TableDialog(480, 111, Second_txt, 45,
                       {{24, &kArtTwoSet, kButtonTwoSet}, {138, &kArtThreeSet, kButtonThreeSet},
                        {252, &kArtBack, kButtonBack}, {366, &kArtExit, kButtonExit}});
  });
}

const ButtonSpec kContinueBackExit[] = {
    {29, &kArtContinue, kButtonContinue}, {148, &kArtBack, kButtonBack}, {267, &kArtExit, kButtonExit}};

void AddContinueBackExit(OAppWin* win, int y) {
  for (const ButtonSpec& b : kContinueBackExit)
    OAddDrawButton(win, b.x, y, kButtonWidth, kButtonHeight, b.art->up, b.art->down, select_button, b.code);
}

int hsm_job_select() {
  static OToggle* toggles[4];
  const int result = ShowAndWait(HSSelectDlgW, [] {
    OAppWin* win = NewDialog(400, 220);
    OAddMessageWin(win, Select_Item_txt, 20, 20, 360, 30);
    toggles[0] = OAddToggle(win, 80, 80, YES);
    toggles[1] = OAddToggle(win, 80, 110, NO);
    toggles[2] = OAddToggle(win, 210, 80, NO);
    toggles[3] = OAddToggle(win, 210, 110, NO);
    OAddLabel(win, kLabelFont1, 100, 80, 80, 20);
    OAddLabel(win, kLabelFont2, 100, 110, 80, 20);
    OAddLabel(win, kLabelSample, 230, 80, 80, 20);
    OAddLabel(win, kLabelManual, 230, 110, 80, 20);
    AddContinueBackExit(win, 160);
    return win;
  });
  ins_font1 = toggles[0]->state;
  ins_font2 = toggles[1]->state;
  ins_sample = toggles[2]->state;
  ins_manual = toggles[3]->state;
  return result;
}

// The typed directory, as a byte string, into DestDirName.
void ReadDirectory(const OText* field) {
  unsigned short text[101];
  const unsigned n = field->strp < 100 ? field->strp : 100;
  std::memcpy(text, field->TextStr, n * sizeof text[0]);
  text[n] = 0;
  int2char(text, reinterpret_cast<unsigned char*>(DestDirName), kDirNameSize);
}

// A directory dialog: a message, an English-only field, three buttons.
int DirectoryDialog(OAppWin*& win, OText*& field, const char** table, bool message_sized, const char* initial) {
  const int result = ShowAndWait(win, [&] {
    const int h = message_sized ? MessageHeight(table) : 0;
    OAppWin* w = NewDialog(400, message_sized ? static_cast<unsigned>(h + 161) : 185);
    OAddMessageWin(w, table, 20, 20, 360, message_sized ? static_cast<unsigned>(h + 5) : 30);
    field = OAddText(w, 40, message_sized ? h + 45 : 65, 310, 20, ENGONLY, initial);
    AddContinueBackExit(w, message_sized ? h + 95 : 120);
    return w;
  });
  ReadDirectory(field);
  return result;
}

int hsm_job_dest() {
  static OText* field;
  return DirectoryDialog(HSMDestDlgW, field, Ask_Directory_txt, false, "/usr/jdxx");
}
int hsm_job_uninst() {
  static OText* field;
  return DirectoryDialog(HSMDelDestDlgW, field, Ask_DelDirectory_txt, false, "/usr/jdxx");
}
int cgi_job_dest() {
  static OText* field;
  return DirectoryDialog(cgi_dest_win, field, CGI_PATH_TXT, true, "/usr/local/etc/httpd/cgi-bin");
}
int cgi_job_sample_dest() {
  static OText* field;
  return DirectoryDialog(cgi_sample_win, field, CGI_SAMPLE_PATH_TXT, true, "/usr/local/etc/httpd/htdocs");
}

// A progress window: a message, the progress label, and a way out.
void ShowProgress(OAppWin*& win, const char** table) {
  hsm_button_selected = 0;
  if (win) {
    win->MapWindow();
    return;
  }
  win = NewDialog(350, 160);
  OAddMessageWin(win, table, 20, 20, 290, 20);
  OAddLabel(win, "", 20, 60, 290, 20);
  AddButtons(win, 100, {{130, &kArtExit, kButtonExit}});
}

OAppWin* ProgressWindow(int job) {
  switch (job) {
    case kJobSuiteCopy: return HSMInstlDlgW;
    case kJobCgiCopy: return cgi_install_dlg_win;
    case kJobCgiSampleCopy: return cgi_sample_install_dlg_win;
    default: return nullptr;
  }
}

// Leaving from a progress window ends the installer there.
void DrawStringInWin(OAppWin* win, const char* line) {
  if (win && win->total_label > 0) win->_LabelWindow[0]->Set_Label_String(5, 5, line);
  for (int i = 0; i < kDispatchesPerLine; ++i) ODispatchEvent();
  if (hsm_button_selected == kButtonExit) hsm_job_exit();
}

}  // namespace

[[noreturn]] void hsm_job_exit(int status) {
  OCloseDisplay();
  CloseHanDll();
  std::exit(status);
}

void SendToWindow(const char* line) {
  if (OAppWin* win = ProgressWindow(job_dialog)) DrawStringInWin(win, line);
}

namespace {

void ShowDeletion(const char* path) { DrawStringInWin(HSMDelDlgW, path); }

// One message for an archive that was not unpacked whole, on the screen
// and on standard error.
void ReportCopyFault(const std::string& archive, int result) {
  const std::string fault = tar_files_fault();
  std::fputs(CopyFaultLine(archive, result, tar_files_left_out(), fault).c_str(), stderr);
  MessageText message = CopyFaultMessage(archive, result, tar_files_left_out(), fault);
  hsm_confirm_dlg(message.table());
}

// Unpacks the job's archives into the folder its dialog accepted. The first
// archive that is not unpacked whole stops the copy: kCopyFailed once the
// user has seen why.
int CopyArchives(OAppWin*& win, CopyJob kind, int job) {
  ShowProgress(win, Copy_Directory_txt);
  const char* destination = CopyDestination(job);
  for (const std::string& archive : ArchivesFor(kind, MediumFolder(), SysData.systemkind)) {
    const int result = tar_files(archive.c_str(), destination);
    if (result != 0) {
      win->UnmapWindow();
      ReportCopyFault(archive, result);
      return kCopyFailed;
    }
  }
  win->UnmapWindow();
  return hsm_button_selected;
}

int hsm_job_install() { return CopyArchives(HSMInstlDlgW, CopyJob::Suite, kJobSuiteCopy); }
int cgi_job_install() { return CopyArchives(cgi_install_dlg_win, CopyJob::Cgi, kJobCgiCopy); }
int cgi_job_sample_install() { return CopyArchives(cgi_sample_install_dlg_win, CopyJob::Samples, kJobCgiSampleCopy); }

// What cannot be removed stays, and the uninstall says so afterwards.
int hsm_job_delete() {
  ShowProgress(HSMDelDlgW, DelDirectory_txt);
  del_progress = ShowDeletion;
  DeleteTree(DestDirName);
  HSMDelDlgW->UnmapWindow();
  return hsm_button_selected;
}

bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// After "continue" in a directory dialog.
int DirectoryCheck() {
  StripOneTrailingSlash(DestDirName);
  if (DirectoryExists(DestDirName)) {
    if (!hsm_yesno_dlg(DirExist_txt)) return 0;
    if (!DirectoryUsable(DestDirName)) {
      hsm_confirm_dlg(PermError_txt);
      return 0;
    }
    return 1;
  }
  if (MakeDestination(DestDirName)) return 1;
  hsm_confirm_dlg(CreateDir_Error_txt);
  return 0;
}

// After "continue" in the uninstall dialog. The root directory is never
// emptied, whatever name leads to it.
int Uninstall() {
  StripOneTrailingSlash(DestDirName);
  if (IsRootDirectory(DestDirName) || !DirectoryUsable(DestDirName)) {
    hsm_confirm_dlg(DelDir_Error_txt);
    return 0;
  }
  hsm_job_delete();
  rmdir(DestDirName);
  unlink(DestDirName);
  if (Exists(DestDirName)) {
    const long remaining = CountEntries(DestDirName);
    std::fputs(LeftBehindLine(DestDirName, remaining).c_str(), stderr);
    MessageText message = LeftBehindMessage(DestDirName, remaining);
    hsm_confirm_dlg(message.table());
  } else {
    hsm_confirm_dlg(DelDirectory_Ok_txt);
  }
  return 1;
}

int RunDialogOf(int job) {
  switch (job) {
    case kJobType: return hsm_job_type();
    case kJobKbdSuite:
    case kJobKbdCgi: return hsm_job_kbd();
    case kJobSelect: return hsm_job_select();
    case kJobDest: return hsm_job_dest();
    case kJobSuiteCopy:
    case kJobCgiCopy:
    case kJobCgiSampleCopy:
      job_dialog = job;
      return job == kJobSuiteCopy ? hsm_job_install() : job == kJobCgiCopy ? cgi_job_install() : cgi_job_sample_install();
    case kJobSuiteEnd: return hsm_end_dlg(EndInstall_txt);
    case kJobUninst: return hsm_job_uninst();
    case kJobCgiType: return cgi_job_type();
    case kJobCgiDest: return cgi_job_dest();
    case kJobCgiSampleDest: return cgi_job_sample_dest();
    case kJobCgiEnd: return hsm_end_dlg(CGI_END_TXT);
    default: return kButtonExit;
  }
}

void WriteStyle(const char* samples_dir) { write_style_dat(samples_dir); }

}  // namespace

void EnsureArchivesPresent(bool web_kit) {
  const std::string folder = MediumFolder();
  const std::vector<std::string> missing = MissingArchives(web_kit, folder, SysData.systemkind);
  if (missing.empty()) return;
  std::fputs(MissingArchivesLine(folder, missing).c_str(), stderr);
  MessageText message = MissingArchivesMessage(folder, missing);
  hsm_confirm_dlg(message.table());
  hsm_job_exit(1);
}

const JobHooks kDialogHooks{RunDialogOf, DirectoryCheck, Uninstall, WriteStyle};
