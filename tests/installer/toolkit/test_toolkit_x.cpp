// The toolkit's containers against a private Xvfb: bounded child arrays,
// events of destroyed dialogs, and the single focus.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "installer/toolkit/ODialog.h"
#include "installer/hangul/zelout.h"

namespace {

// Pid of the Xvfb child, stopped and reaped at the end of the suite; base is the window object
// that opens the connection for all tests.
pid_t xvfb_pid = -1;
OWindow* base = nullptr;

// Starts Xvfb on a free display and returns its name, or "" on failure.
std::string StartXvfb() {
  // With -displayfd Xvfb picks a free display and writes its number and a newline to the given
  // descriptor; the parent reads up to that newline, stopping on end of file or 20 seconds of
  // silence.
  int fds[2];
  if (pipe(fds) != 0) return "";
  xvfb_pid = fork();
  if (xvfb_pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only if exec fails; _exit keeps the child from running the parent's tests.
    _exit(127);
  }
  // The parent closes its write end so that read sees end of file if Xvfb exits without writing.
  close(fds[1]);
  std::string number;
  pollfd wait = {fds[0], POLLIN, 0};
  char c;
  while (poll(&wait, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

class ToolkitTest : public ::testing::Test {
 protected:
  // Runs once for the suite: DISPLAY is set before initapp, and theGC and InitHanDll are set up
  // before any test draws.
  static void SetUpTestSuite() {
    const std::string display = StartXvfb();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("ZEL_INSTALLER_NO_GRAB", "1", 1);
    base = new OWindow;
    base->initapp();
    base->GetColors();
    theGC = base->GetGC();
    InitHanDll();
  }

  static void TearDownTestSuite() {
    // theDisp and theBaseWindow are cleared so nothing later uses the closed connection.
    if (theDisp) XCloseDisplay(theDisp);
    theDisp = nullptr;
    theBaseWindow = nullptr;
    delete base;
    base = nullptr;
    CloseHanDll();
    if (xvfb_pid > 0) {
      kill(xvfb_pid, SIGTERM);
      waitpid(xvfb_pid, nullptr, 0);
    }
  }

  // Handles everything that has arrived.
  static int DispatchAll() {
    // XSync waits until the server has handled every request, so events it caused are queued
    // before XPending counts them; returns how many were dispatched.
    XSync(theDisp, False);
    int handled = 0;
    while (XPending(theDisp) > 0) {
      ODispatchEvent();
      ++handled;
    }
    return handled;
  }
};

int Ignore(int) { return 1; }

// Sums the focus flags of all text fields and buttons of the dialog.
int CountFocused(const OAppWin* win) {
  int focused = 0;
  for (int i = 0; i < win->total_text; ++i) focused += win->_TextWindow[i]->focus;
  for (int i = 0; i < win->total_button; ++i) focused += win->_ButtonWindow[i]->focus;
  return focused;
}

const char* const kLines[] = {"one", "two", nullptr};

// Each kind holds kMaxChildren children; OAddMessageWin returns the new count, i + 1, or 0 when
// full, and the others return nullptr once full.
TEST_F(ToolkitTest, TwentyFirstChildOfAKindIsRefused) {
  OAppWin* win = OCreateAppWin("t", 0, 0, 600, 500);
  ASSERT_NE(win, nullptr);
  for (int i = 0; i < kMaxChildren; ++i) {
    EXPECT_EQ(OAddMessageWin(win, kLines, 0, i, 50, 20), i + 1);
    EXPECT_NE(OAddLabel(win, "l", 60, i, 50, 20), nullptr);
    EXPECT_NE(OAddText(win, 120, i, 50, 20, ENGONLY, "x"), nullptr);
    EXPECT_NE(OAddDrawButton(win, 180, i, 90, 46, yes1, yes2, Ignore, i), nullptr);
    EXPECT_NE(OAddToggle(win, 280, i, NO), nullptr);
  }
  EXPECT_EQ(OAddMessageWin(win, kLines, 0, 0, 50, 20), 0);
  EXPECT_EQ(OAddLabel(win, "l", 0, 0, 50, 20), nullptr);
  EXPECT_EQ(OAddText(win, 0, 0, 50, 20, ENGONLY, "x"), nullptr);
  EXPECT_EQ(OAddDrawButton(win, 0, 0, 90, 46, yes1, yes2, Ignore, 0), nullptr);
  EXPECT_EQ(OAddToggle(win, 0, 0, NO), nullptr);
  EXPECT_EQ(win->total_message, kMaxChildren);
  EXPECT_EQ(win->total_label, kMaxChildren);
  EXPECT_EQ(win->total_text, kMaxChildren);
  EXPECT_EQ(win->total_button, kMaxChildren);
  EXPECT_EQ(win->total_toggle, kMaxChildren);
  DispatchAll();
  delete win;
  DispatchAll();
}

// Events already queued for a dialog's windows when it is destroyed find
// no object (the sanitizer build catches any use of the freed widgets).
TEST_F(ToolkitTest, EventsOfADestroyedDialogAreDropped) {
  OAppWin* win = OCreateAppWin("t", 10, 10, 400, 200);
  OAddMessageWin(win, kLines, 20, 20, 360, 45);
  OAddText(win, 20, 70, 300, 20, HANGUL, "");
  OAddLabel(win, "label", 20, 100, 80, 20);
  OAddToggle(win, 120, 100, YES);
  OAddDrawButton(win, 20, 130, 90, 46, yes1, yes2, Ignore, 1);
  DispatchAll();
  // Six windows with five event types each give the 30 events required below.
  Window windows[] = {win->_TitleWindow->xid, win->_MessageWindow[0]->xid, win->_TextWindow[0]->xid,
                      win->_LabelWindow[0]->xid,  win->_ToggleWindow[0]->xid, win->_ButtonWindow[0]->xid};
  for (Window w : windows) {
    for (int type : {Expose, KeyPress, KeyRelease, ButtonPress, ButtonRelease}) {
      XEvent event;
      memset(&event, 0, sizeof event);
      event.type = type;
      event.xany.window = w;
      event.xkey.keycode = XKeysymToKeycode(theDisp, 'a');
      XSendEvent(theDisp, w, False, 0, &event);
    }
  }
  XSync(theDisp, False);
  ASSERT_GE(XPending(theDisp), 30);
  delete win;
  EXPECT_GE(DispatchAll(), 30);
}

// At creation the first field has the focus; focusing fields and buttons in turn must leave
// exactly one focused.
TEST_F(ToolkitTest, AtMostOneFieldOrButtonHasTheFocus) {
  OAppWin* win = OCreateAppWin("t", 10, 10, 400, 300);
  OText* fields[3];
  ODrawButton* buttons[3];
  for (int i = 0; i < 3; ++i) {
    fields[i] = OAddText(win, 20, 20 + 30 * i, 300, 20, i == 0 ? HANGUL : ENGONLY, "");
    buttons[i] = OAddDrawButton(win, 20 + 100 * i, 150, 90, 46, no1, no2, Ignore, i);
  }
  DispatchAll();
  EXPECT_EQ(fields[0]->focus, 1);
  for (int step = 0; step < 12; ++step) {
    if (step % 2)
      buttons[step % 3]->FocusWindow(0, buttons[step % 3]);
    else
      fields[step % 3]->FocusWindow(0, fields[step % 3]);
    DispatchAll();
    EXPECT_EQ(CountFocused(win), 1) << "step " << step;
  }
  fields[2]->FocusWindow(0, fields[2]);
  // Unmapping clears every focus flag, and mapping again gives the focus back to the field focused
  // last.
  win->UnmapWindow();
  EXPECT_EQ(CountFocused(win), 0);
  win->MapWindow();
  EXPECT_EQ(fields[2]->focus, 1);
  EXPECT_EQ(CountFocused(win), 1);
  delete win;
  DispatchAll();
}

// A 150-character text keeps 99 and its terminator; in a 50-pixel field the kept text is no wider
// than the field less 6 pixels, and not empty.
TEST_F(ToolkitTest, FieldKeepsAtMost99CharactersAndWhatItsWidthShows) {
  OAppWin* win = OCreateAppWin("t", 10, 10, 600, 100);
  const std::string narrow(150, 'i');
  OText* wide = OAddText(win, 10, 10, 500, 20, ENGONLY, narrow.c_str());
  EXPECT_EQ(wide->strp, 99u);
  EXPECT_EQ(wide->TextStr[99], 0);
  OText* small = OAddText(win, 10, 40, 50, 20, ENGONLY, "wwwwwwwwwwwwwwwwwwww");
  EXPECT_LE(HanGetTextWidth(small->TextStr, static_cast<int>(small->strp)), 50 - 2 * 3);
  EXPECT_GT(small->strp, 0u);
  delete win;
  DispatchAll();
}

}  // namespace
