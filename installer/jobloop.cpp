#include "installer/jobloop.h"

#include <string>

#include "installer/hangul/Automata.h"
#include "installer/jobs.h"

int job_todo = kJobType;
int TAPE = 0;
Stacks<int> history;
int exit_status = 0;

namespace {

// The folder accepted for each copy job, by job number.
std::string accepted_folder[kJobQuit];

bool IsCopyJob(int job) { return job == kJobSuiteCopy || job == kJobCgiCopy || job == kJobCgiSampleCopy; }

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

// A directory dialog: "continue" goes on to its copy once the directory
// passes, and that copy keeps the folder.
void Directory(int job, int result, int copy_job, const JobHooks& hooks) {
  if (result == kButtonContinue) {
    if (hooks.directory_check()) {
      accepted_folder[copy_job] = DestDirName;
      Forward(job, copy_job);
    }
    return;
  }
  BackOrQuit(result);
}

// After a copy. A copy is never pushed: back from the dialog after it
// returns to the directory dialog before it, and copies again only once
// that dialog has accepted a folder again.
void AfterCopy(int result, int next) {
  if (result == kButtonExit) {
    job_todo = kJobQuit;
  } else if (result == kCopyFailed) {
    exit_status = 1;
    job_todo = kJobQuit;
  } else {
    job_todo = next;
  }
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
      AfterCopy(result, kJobSuiteEnd);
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
      AfterCopy(result, kJobCgiSampleDest);
      break;
    case kJobCgiSampleDest:
      Directory(job, result, kJobCgiSampleCopy, hooks);
      break;
    case kJobCgiSampleCopy:
      AfterCopy(result, kJobCgiEnd);
      if (job_todo == kJobCgiEnd) hooks.write_style(CopyDestination(kJobCgiSampleCopy));
      break;
    case kJobSuiteEnd:
    case kJobCgiEnd:
      job_todo = kJobQuit;
      break;
  }
}

const char* CopyDestination(int copy_job) {
  return IsCopyJob(copy_job) ? accepted_folder[copy_job].c_str() : "";
}

void RunJobs(const JobHooks& hooks) {
  while (job_todo != kJobQuit) RunJob(hooks);
}
