#include "installer/jobloop.h"

#include "installer/hangul/Automata.h"

int job_todo = kJobType;
int TAPE = 0;
Stacks<int> history;

namespace {

// A forward step: the job is remembered so that "back" returns to it.
void Forward(int from, int to) {
  history.push(from);
  job_todo = to;
}

// Back pops the history; with nothing left, the same job runs again.
void Back() { history.pop(job_todo); }

// The answers that every dialog with these buttons shares.
bool BackOrQuit(int result) {
  if (result == kButtonBack) {
    Back();
    return true;
  }
  if (result == kButtonExit) {
    job_todo = kJobQuit;
    return true;
  }
  return false;
}

void Keyboard(int job, int result) {
  if (result == kButtonTwoSet || result == kButtonThreeSet) {
    keyboard = result == kButtonTwoSet ? 2 : 3;
    const int next = job == kJobKbdCgi ? kJobCgiDest : TAPE ? kJobSuiteEnd : kJobSelect;
    Forward(job, next);
    return;
  }
  BackOrQuit(result);
}

// A directory dialog: "continue" goes on once the directory passes.
void Directory(int job, int result, int next, const JobHooks& hooks) {
  if (result == kButtonContinue) {
    if (hooks.directory_check()) Forward(job, next);
    return;
  }
  BackOrQuit(result);
}

}  // namespace

void RunJob(const JobHooks& hooks) {
  const int job = job_todo;
  if (job < kJobType || job >= kJobQuit) {
    job_todo = kJobQuit;
    return;
  }
  const int result = hooks.run(job);
  switch (job) {
    case kJobType:
      if (result == kButtonInstall) Forward(job, kJobKbdSuite);
      else if (result == kButtonUninstall) Forward(job, kJobUninst);
      else if (result == kButtonExit) job_todo = kJobQuit;
      break;
    case kJobKbdSuite:
    case kJobKbdCgi:
      Keyboard(job, result);
      break;
    case kJobSelect:
      if (result == kButtonContinue) Forward(job, kJobDest);
      else BackOrQuit(result);
      break;
    case kJobDest:
      Directory(job, result, kJobSuiteCopy, hooks);
      break;
    case kJobSuiteCopy:
      job_todo = result == kButtonExit ? kJobQuit : kJobSuiteEnd;
      break;
    case kJobUninst:
      if (result == kButtonContinue) {
        if (hooks.uninstall()) job_todo = kJobType;
      } else {
        BackOrQuit(result);
      }
      break;
    case kJobCgiType:
      if (result == kButtonInstall) Forward(job, kJobKbdCgi);
      else if (result == kButtonExit) job_todo = kJobQuit;
      break;
    case kJobCgiDest:
      Directory(job, result, kJobCgiCopy, hooks);
      break;
    case kJobCgiCopy:
      if (result == kButtonExit) job_todo = kJobQuit;
      else Forward(job, kJobCgiSampleDest);
      break;
    case kJobCgiSampleDest:
      Directory(job, result, kJobCgiSampleCopy, hooks);
      break;
    case kJobCgiSampleCopy:
      if (result == kButtonExit) {
        job_todo = kJobQuit;
      } else {
        hooks.write_style();
        job_todo = kJobCgiEnd;
      }
      break;
    case kJobSuiteEnd:
    case kJobCgiEnd:
      job_todo = kJobQuit;
      break;
  }
}

void RunJobs(const JobHooks& hooks) {
  while (job_todo != kJobQuit) RunJob(hooks);
}
