// The order of the installer's dialogs: each case is a script of the
// dialogs the user sees and the answers given, checked step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/hangul/Automata.h"
#include "installer/jobloop.h"

namespace {

struct Step {
  int job;     // the dialog expected
  int result;  // the button pressed
  int check;   // for "continue" in a directory or uninstall dialog: passes?
};

struct Script {
  const char* name;
  int first_job;
  int tape;
  std::vector<Step> steps;
  int keyboard;      // layout chosen at the end (0: not looked at)
  int style_writes;  // times the style file is written
};

const Script* script;
size_t position;
int style_writes;
std::vector<std::string> failures;

const Step& Current() {
  static const Step none{0, kButtonExit, 0};
  return position < script->steps.size() ? script->steps[position] : none;
}

int Run(int job) {
  const Step& step = Current();
  if (position >= script->steps.size()) failures.push_back("ran past the script into job " + std::to_string(job));
  else if (job != step.job) failures.push_back("step " + std::to_string(position) + ": job " + std::to_string(job) +
                                               ", expected " + std::to_string(step.job));
  ++position;
  return step.result;
}
// The check belongs to the step just run.
int Check() { return script->steps[position - 1].check; }
void WriteStyle() { ++style_writes; }

const JobHooks kHooks = {Run, Check, Check, WriteStyle};

TEST(JobLoop, Scripts) {
  const Script scripts[] = {
      {"web kit, straight through", kJobCgiType, 0,
       {{kJobCgiType, kButtonInstall, 0}, {kJobKbdCgi, kButtonTwoSet, 0}, {kJobCgiDest, kButtonContinue, 1},
        {kJobCgiCopy, 0, 0}, {kJobCgiSampleDest, kButtonContinue, 1}, {kJobCgiSampleCopy, 0, 0},
        {kJobCgiEnd, kButtonContinue, 0}},
       2, 1},
      {"back from the samples directory copies the CGI programs again", kJobCgiType, 0,
       {{kJobCgiType, kButtonInstall, 0}, {kJobKbdCgi, kButtonThreeSet, 0}, {kJobCgiDest, kButtonContinue, 1},
        {kJobCgiCopy, 0, 0}, {kJobCgiSampleDest, kButtonBack, 0}, {kJobCgiCopy, 0, 0},
        {kJobCgiSampleDest, kButtonContinue, 0}, {kJobCgiSampleDest, kButtonContinue, 1},
        {kJobCgiSampleCopy, 0, 0}, {kJobCgiEnd, kButtonContinue, 0}},
       3, 1},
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
    script = &s;
    position = 0;
    style_writes = 0;
    failures.clear();
    history = Stacks<int>();
    job_todo = s.first_job;
    TAPE = s.tape;
    keyboard = 2;
    RunJobs(kHooks);
    EXPECT_TRUE(failures.empty()) << s.name << ": " << failures.front();
    EXPECT_EQ(position, s.steps.size()) << s.name;
    if (s.keyboard) {
      EXPECT_EQ(keyboard, s.keyboard) << s.name;
    }
    EXPECT_EQ(style_writes, s.style_writes) << s.name;
  }
}

TEST(JobLoop, AJobThatNamesNothingEndsTheLoop) {
  failures.clear();
  for (int job : {0, kJobQuit + 1, -5}) {
    job_todo = job;
    RunJobs(kHooks);
    EXPECT_EQ(job_todo, kJobQuit);
  }
}

}  // namespace
