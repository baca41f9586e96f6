// The order of the installer's dialogs: each case is a script of the
// dialogs the user sees and the answers given, checked step by step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "installer/hangul/Automata.h"
#include "installer/jobloop.h"
#include "installer/jobs.h"

namespace {

// One expected dialog of a script and how the fake user answers it.
struct Step {
  int job;            // the dialog expected
  int result;         // the button pressed
  // Returned by the check hooks while this step is the last one run; 0 refuses the answer and the
  // same dialog comes again.
  int check;          // for "continue" in a directory or uninstall dialog: passes?
  // Copied into DestDirName when the step runs, so a later copy shows which field text it used.
  const char* typed = nullptr;  // a directory dialog's field as it closes, whatever the button
};

struct Script {
  const char* name;
  int first_job;
  int tape;
  std::vector<Step> steps;
  // StartScript sets the layout to 2 first, so an expected 2 is also met if no keyboard dialog
  // writes it.
  int keyboard;      // layout chosen at the end (0: not looked at)
  int style_writes;  // times the style file is written
};

// Shared with the hooks and reset by StartScript before each script.
const std::vector<Step>* steps;
// The index of the next expected step; after a run it equals the number of steps used.
size_t position;
int style_writes;
std::string style_folder;
// Each copy run: its job and the folder it would unpack into.
std::vector<std::pair<int, std::string>> copies;
std::vector<std::string> failures;

// Past the script it hands back a step that presses Exit, so an overlong run reads nothing past
// the vector and the loop can stop while Run records the failure.
const Step& Current() {
  static const Step none{0, kButtonExit, 0, nullptr};
  return position < steps->size() ? (*steps)[position] : none;
}

bool IsCopy(int job) { return job == kJobSuiteCopy || job == kJobCgiCopy || job == kJobCgiSampleCopy; }

// Logs a job out of order, then moves on, sets the typed field and, for a copy, records where
// CopyDestination would unpack at that moment.
int Run(int job) {
  const Step& step = Current();
  if (position >= steps->size()) failures.push_back("ran past the script into job " + std::to_string(job));
  else if (job != step.job) failures.push_back("step " + std::to_string(position) + ": job " + std::to_string(job) +
                                               ", expected " + std::to_string(step.job));
  // Advanced before returning so that Check, called after this job, finds its step at position -
  // 1.
  ++position;
  if (step.typed) std::snprintf(DestDirName, sizeof DestDirName, "%s", step.typed);
  if (IsCopy(job)) copies.emplace_back(job, CopyDestination(job));
  return step.result;
}
// The check belongs to the step just run.
int Check() { return (*steps)[position - 1].check; }
// Counts the writes and keeps the last samples folder passed in.
void WriteStyle(const char* samples_dir) {
  ++style_writes;
  style_folder = samples_dir;
}

// Resets the fake state and the loop's globals (empty history, first job, tape mode, layout 2,
// exit status 0), since the scripts run one after another in one test.
void StartScript(const std::vector<Step>& script_steps, int first_job, int tape) {
  steps = &script_steps;
  position = 0;
  style_writes = 0;
  style_folder.clear();
  copies.clear();
  failures.clear();
  history = Stacks<int>();
  job_todo = first_job;
  TAPE = tape;
  keyboard = 2;
  exit_status = 0;
}

// The same Check fills both check slots, so the directory and uninstall checks each answer with
// the step just run.
const JobHooks kHooks = {Run, Check, Check, WriteStyle};

// Each script lists every dialog in order; e.g. pressing Back at the samples directory must show
// the CGI directory again and never rerun its copy before that dialog is accepted.
TEST(JobLoop, Scripts) {
  const Script scripts[] = {
      {"web kit, straight through", kJobCgiType, 0,
       {{kJobCgiType, kButtonInstall, 0}, {kJobKbdCgi, kButtonTwoSet, 0}, {kJobCgiDest, kButtonContinue, 1},
        {kJobCgiCopy, 0, 0}, {kJobCgiSampleDest, kButtonContinue, 1}, {kJobCgiSampleCopy, 0, 0},
        {kJobCgiEnd, kButtonContinue, 0}},
       2, 1},
      {"back from the samples directory returns to the CGI directory, never to its copy", kJobCgiType, 0,
       {{kJobCgiType, kButtonInstall, 0}, {kJobKbdCgi, kButtonThreeSet, 0}, {kJobCgiDest, kButtonContinue, 1},
        {kJobCgiCopy, 0, 0}, {kJobCgiSampleDest, kButtonBack, 0}, {kJobCgiDest, kButtonContinue, 1},
        {kJobCgiCopy, 0, 0}, {kJobCgiSampleDest, kButtonContinue, 0}, {kJobCgiSampleDest, kButtonContinue, 1},
        {kJobCgiSampleCopy, 0, 0}, {kJobCgiEnd, kButtonContinue, 0}},
       3, 1},
      {"back from the samples directory walks on to the first dialog", kJobCgiType, 0,
       {{kJobCgiType, kButtonInstall, 0}, {kJobKbdCgi, kButtonTwoSet, 0}, {kJobCgiDest, kButtonContinue, 1},
        {kJobCgiCopy, 0, 0}, {kJobCgiSampleDest, kButtonBack, 0}, {kJobCgiDest, kButtonBack, 0},
        {kJobKbdCgi, kButtonBack, 0}, {kJobCgiType, kButtonExit, 0}},
       0, 0},
      {"leaving during a copy ends without the closing dialog or the style file", kJobCgiType, 0,
       {{kJobCgiType, kButtonInstall, 0}, {kJobKbdCgi, kButtonTwoSet, 0}, {kJobCgiDest, kButtonContinue, 1},
        {kJobCgiCopy, 0, 0}, {kJobCgiSampleDest, kButtonContinue, 1}, {kJobCgiSampleCopy, kButtonExit, 0}},
       2, 0},
      {"suite, a refused directory asked again", kJobType, 0,
       {{kJobType, kButtonInstall, 0}, {kJobKbdSuite, kButtonTwoSet, 0}, {kJobSelect, kButtonContinue, 0},
        {kJobDest, kButtonContinue, 0}, {kJobDest, kButtonContinue, 1}, {kJobSuiteCopy, 0, 0},
        {kJobSuiteEnd, kButtonContinue, 0}},
       2, 0},
      {"suite in tape mode: type, keyboard, closing", kJobType, 1,
       {{kJobType, kButtonInstall, 0}, {kJobKbdSuite, kButtonThreeSet, 0}, {kJobSuiteEnd, kButtonContinue, 0}},
       3, 0},
      {"back through the history to the first dialog, then uninstall", kJobType, 0,
       {{kJobType, kButtonInstall, 0}, {kJobKbdSuite, kButtonTwoSet, 0}, {kJobSelect, kButtonBack, 0},
        {kJobKbdSuite, kButtonBack, 0}, {kJobType, kButtonUninstall, 0}, {kJobUninst, kButtonContinue, 0},
        {kJobUninst, kButtonContinue, 1}, {kJobType, kButtonExit, 0}},
       0, 0},
      {"unknown answers show the same dialog; back with no history too", kJobKbdCgi, 0,
       {{kJobKbdCgi, 99, 0}, {kJobKbdCgi, kButtonBack, 0}, {kJobKbdCgi, kButtonExit, 0}},
       0, 0},
      {"leaving from the selection", kJobType, 0,
       {{kJobType, kButtonInstall, 0}, {kJobKbdSuite, kButtonTwoSet, 0}, {kJobSelect, kButtonExit, 0}},
       0, 0},
  };
  for (const Script& s : scripts) {
    StartScript(s.steps, s.first_job, s.tape);
    RunJobs(kHooks);
    // The message is only built when the expectation fails, so front() is read only when failures
    // is not empty.
    EXPECT_TRUE(failures.empty()) << s.name << ": " << failures.front();
    // Equal to the step count: every step was used, and running past the end would have added a
    // failure.
    EXPECT_EQ(position, s.steps.size()) << s.name;
    if (s.keyboard) {
      EXPECT_EQ(keyboard, s.keyboard) << s.name;
    }
    // The style file is written only once the run reaches the closing dialog; the tape run and
    // scripts that leave or go back expect 0.
    EXPECT_EQ(style_writes, s.style_writes) << s.name;
  }
}

// Every copy unpacks into the folder its own dialog accepted last, whatever
// was typed into any dialog since, on every way through back.
TEST(JobLoop, EachCopyUsesTheFolderItsOwnDialogAccepted) {
  using Copies = std::vector<std::pair<int, std::string>>;
  const struct {
    const char* name;
    int first_job;
    std::vector<Step> steps;
    Copies copies;
    // Compared with the folder WriteStyle was given, which must be the samples folder of the last
    // accepted dialog.
    const char* style;  // the samples folder the style file names; nullptr: not written
    // The exit status expected afterwards: 1 once a copy returns kCopyFailed, which ends the loop
    // at once.
    int status;
  } scripts[] = {
      {"back from the samples dialog, forward again", kJobCgiType,
       {{kJobCgiType, kButtonInstall, 0, nullptr}, {kJobKbdCgi, kButtonTwoSet, 0, nullptr},
        {kJobCgiDest, kButtonContinue, 1, "/w1/cgi"}, {kJobCgiCopy, 0, 0, nullptr},
        {kJobCgiSampleDest, kButtonBack, 0, "/w1/docs"}, {kJobCgiDest, kButtonContinue, 1, "/w1/cgi"},
        {kJobCgiCopy, 0, 0, nullptr}, {kJobCgiSampleDest, kButtonContinue, 1, "/w1/docs"},
        {kJobCgiSampleCopy, 0, 0, nullptr}, {kJobCgiEnd, kButtonContinue, 0, nullptr}},
       {{kJobCgiCopy, "/w1/cgi"}, {kJobCgiCopy, "/w1/cgi"}, {kJobCgiSampleCopy, "/w1/docs"}}, "/w1/docs", 0},
      {"back from the samples dialog, another CGI folder", kJobCgiType,
       {{kJobCgiType, kButtonInstall, 0, nullptr}, {kJobKbdCgi, kButtonTwoSet, 0, nullptr},
        {kJobCgiDest, kButtonContinue, 1, "/w2/a"}, {kJobCgiCopy, 0, 0, nullptr},
        {kJobCgiSampleDest, kButtonBack, 0, "/w2/docs"}, {kJobCgiDest, kButtonContinue, 1, "/w2/b"},
        {kJobCgiCopy, 0, 0, nullptr}, {kJobCgiSampleDest, kButtonContinue, 1, "/w2/docs"},
        {kJobCgiSampleCopy, 0, 0, nullptr}, {kJobCgiEnd, kButtonContinue, 0, nullptr}},
       {{kJobCgiCopy, "/w2/a"}, {kJobCgiCopy, "/w2/b"}, {kJobCgiSampleCopy, "/w2/docs"}}, "/w2/docs", 0},
      {"a refused samples folder, then back", kJobCgiType,
       {{kJobCgiType, kButtonInstall, 0, nullptr}, {kJobKbdCgi, kButtonTwoSet, 0, nullptr},
        {kJobCgiDest, kButtonContinue, 1, "/w3/cgi"}, {kJobCgiCopy, 0, 0, nullptr},
        {kJobCgiSampleDest, kButtonContinue, 0, "/w3/bad"}, {kJobCgiSampleDest, kButtonBack, 0, "/w3/bad"},
        {kJobCgiDest, kButtonContinue, 1, "/w3/cgi"}, {kJobCgiCopy, 0, 0, nullptr},
        {kJobCgiSampleDest, kButtonContinue, 1, "/w3/good"}, {kJobCgiSampleCopy, 0, 0, nullptr},
        {kJobCgiEnd, kButtonContinue, 0, nullptr}},
       {{kJobCgiCopy, "/w3/cgi"}, {kJobCgiCopy, "/w3/cgi"}, {kJobCgiSampleCopy, "/w3/good"}}, "/w3/good", 0},
      {"back to the keyboard and forward with another CGI folder", kJobCgiType,
       {{kJobCgiType, kButtonInstall, 0, nullptr}, {kJobKbdCgi, kButtonTwoSet, 0, nullptr},
        {kJobCgiDest, kButtonContinue, 1, "/w4/cgi"}, {kJobCgiCopy, 0, 0, nullptr},
        {kJobCgiSampleDest, kButtonBack, 0, "/w4/docs"}, {kJobCgiDest, kButtonBack, 0, "/w4/other"},
        {kJobKbdCgi, kButtonThreeSet, 0, nullptr}, {kJobCgiDest, kButtonContinue, 1, "/w4/cgi2"},
        {kJobCgiCopy, 0, 0, nullptr}, {kJobCgiSampleDest, kButtonContinue, 1, "/w4/docs"},
        {kJobCgiSampleCopy, 0, 0, nullptr}, {kJobCgiEnd, kButtonContinue, 0, nullptr}},
       {{kJobCgiCopy, "/w4/cgi"}, {kJobCgiCopy, "/w4/cgi2"}, {kJobCgiSampleCopy, "/w4/docs"}}, "/w4/docs", 0},
      {"suite: back from the directory, an uninstall folder typed on the way", kJobType,
       {{kJobType, kButtonUninstall, 0, nullptr}, {kJobUninst, kButtonBack, 0, "/w5/old"},
        {kJobType, kButtonInstall, 0, nullptr}, {kJobKbdSuite, kButtonTwoSet, 0, nullptr},
        {kJobSelect, kButtonContinue, 0, nullptr}, {kJobDest, kButtonBack, 0, "/w5/first"},
        {kJobSelect, kButtonContinue, 0, nullptr}, {kJobDest, kButtonContinue, 0, "/w5/refused"},
        {kJobDest, kButtonContinue, 1, "/w5/jdxx"}, {kJobSuiteCopy, 0, 0, nullptr},
        {kJobSuiteEnd, kButtonContinue, 0, nullptr}},
       {{kJobSuiteCopy, "/w5/jdxx"}}, nullptr, 0},
      {"a copy that fails ends the installer with status 1, no style file", kJobCgiType,
       {{kJobCgiType, kButtonInstall, 0, nullptr}, {kJobKbdCgi, kButtonTwoSet, 0, nullptr},
        {kJobCgiDest, kButtonContinue, 1, "/w6/cgi"}, {kJobCgiCopy, 0, 0, nullptr},
        {kJobCgiSampleDest, kButtonContinue, 1, "/w6/docs"}, {kJobCgiSampleCopy, kCopyFailed, 0, nullptr}},
       {{kJobCgiCopy, "/w6/cgi"}, {kJobCgiSampleCopy, "/w6/docs"}}, nullptr, 1},
      {"the CGI copy fails: nothing after it", kJobCgiType,
       {{kJobCgiType, kButtonInstall, 0, nullptr}, {kJobKbdCgi, kButtonTwoSet, 0, nullptr},
        {kJobCgiDest, kButtonContinue, 1, "/w7/cgi"}, {kJobCgiCopy, kCopyFailed, 0, nullptr}},
       {{kJobCgiCopy, "/w7/cgi"}}, nullptr, 1},
      {"the suite copy fails", kJobType,
       {{kJobType, kButtonInstall, 0, nullptr}, {kJobKbdSuite, kButtonTwoSet, 0, nullptr},
        {kJobSelect, kButtonContinue, 0, nullptr}, {kJobDest, kButtonContinue, 1, "/w8/jdxx"},
        {kJobSuiteCopy, kCopyFailed, 0, nullptr}},
       {{kJobSuiteCopy, "/w8/jdxx"}}, nullptr, 1},
  };
  for (const auto& s : scripts) {
    StartScript(s.steps, s.first_job, 0);
    RunJobs(kHooks);
    EXPECT_TRUE(failures.empty()) << s.name << ": " << failures.front();
    EXPECT_EQ(position, s.steps.size()) << s.name;
    // Job and folder of every copy in order; in the second script the second CGI copy uses /w2/b,
    // though /w2/docs was typed into the samples dialog just before Back.
    EXPECT_EQ(copies, s.copies) << s.name;
    EXPECT_EQ(style_writes, s.style ? 1 : 0) << s.name;
    if (s.style) {
      EXPECT_EQ(style_folder, s.style) << s.name;
    }
    // Also holds for the successful scripts, which must leave the 0 that StartScript set.
    EXPECT_EQ(exit_status, s.status) << s.name;
  }
}

TEST(JobLoop, AJobThatNamesNothingEndsTheLoop) {
  failures.clear();
  // 0, one past kJobQuit and a negative number name no job; each must end the loop with job_todo
  // left at kJobQuit.
  for (int job : {0, kJobQuit + 1, -5}) {
    job_todo = job;
    RunJobs(kHooks);
    EXPECT_EQ(job_todo, kJobQuit);
  }
}

}  // namespace
