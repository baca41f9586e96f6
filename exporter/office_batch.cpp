#include "exporter/office_batch.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exporter/export_jobs.h"
#include "exporter/export_out.h"

namespace {

// LibreOffice's time: its start, then a few seconds a document.
constexpr int kStartSeconds = 120;
constexpr int kSecondsPerDocument = 10;

std::string hex(uint64_t value) {
  char buf[24];
  snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
  return buf;
}

// Runs argv in a process group of its own; kills the group when it is not
// done within seconds. True when it ended by itself.
bool run_limited(const std::vector<std::string> &argv, int seconds) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setpgid(0, 0);
    // LibreOffice's own chatter is not the export's.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) _exit(127);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  for (int waited = 0; waited < seconds * 10; ++waited) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    struct timespec tenth = {0, 100000000};
    nanosleep(&tenth, nullptr);
  }
  kill(-pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
  return false;
}

int remove_one(const char *path, const struct stat *, int, struct FTW *) {
  remove(path);
  return 0;
}

// The batch folder with LibreOffice's profile in it, links not followed.
void remove_tree(const std::string &folder) { nftw(folder.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

std::string RvFindOffice() {
  const char *path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/soffice";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string RvBatchOdt(const std::string &batch_folder, const std::string &rel) {
  // Documents of different folders may share a name: the batch names them
  // by their output.
  return batch_folder + "/" + hex(RvHash().Add(rel).Value()) + ".odt";
}

void RvRunOfficeBatch(const std::string &office, const std::string &format, const std::string &batch_folder,
                      const std::string &out, const std::vector<RvExportEntry> &entries, RvPoolResult *pool,
                      RvExportReport *report) {
  std::vector<std::size_t> waiting;
  std::vector<std::string> argv = {office, "--headless", "--norestore",
                                   "-env:UserInstallation=file://" + batch_folder + "/profile", "--convert-to",
                                   format, "--outdir", batch_folder};
  struct stat st;
  for (auto &[i, result] : pool->results) {
    if (entries[i].kind != RvExportEntry::kDocument) continue;
    std::string odt = RvBatchOdt(batch_folder, entries[i].output);
    if (stat(odt.c_str(), &st) != 0) continue;
    waiting.push_back(i);
    argv.push_back(odt);
  }
  if (waiting.empty()) {
    remove_tree(batch_folder);
    return;
  }
  const int seconds = kStartSeconds + kSecondsPerDocument * static_cast<int>(waiting.size());
  const bool finished = run_limited(argv, seconds);
  for (std::size_t i : waiting) {
    const RvExportEntry &e = entries[i];
    std::string odt = RvBatchOdt(batch_folder, e.output);
    // Beside its text, so that links relative to it stay as they are.
    std::string made = batch_folder + "/" + odt.substr(odt.rfind('/') + 1, 16) + "." + format;
    RvJobResult &result = pool->results[i];
    std::string why;
    if (stat(made.c_str(), &st) != 0)
      why = finished ? "LibreOffice did not convert it" : "LibreOffice did not finish it in time";
    else if (!RvRenameIntoOut(made, out, e.output, &why))
      why = "cannot be written: " + why;
    if (why.empty()) {
      result.outputs.push_back(e.output);
    } else {
      unlink(made.c_str());
      result.problems.push_back(why);
      report->Problem(e.rel, why);
    }
    unlink(odt.c_str());
  }
  remove_tree(batch_folder);
}
