/*
 * Exports the chosen entries in parallel, using forked workers and two pipes. The parent writes
 * entry indices as four-byte numbers into a non-blocking job pipe whenever it has room. From the
 * result pipe it reads newline-ended records B, O, E and D, each carrying an index and escaped
 * text, and builds every job's RvJobResult while reporting progress. Each worker reads one index
 * at a time and runs RvRunJob until the queue is closed and drained. Once the result pipe ends,
 * the parent reaps the workers and gives a problem to every job that was begun but not finished,
 * or never begun.
 */
#include "exporter/export_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exporter/export_state.h"

namespace {

// One record on the result pipe is written at once and never split.
constexpr std::size_t kRecordMax = 4000;

void send_record(int fd, const std::string &record) {
  // The newline is added after the cut, so even a shortened record ends its line.
  std::string line = record.size() > kRecordMax ? record.substr(0, kRecordMax) : record;
  line += '\n';
  // A record is at most PIPE_BUF bytes: written at once, never mixed with
  // another worker's.
  ssize_t n;
  do {
    n = write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
}

// The workers, for the parent's signal handler: stopped with the parent.
constexpr int kMaxWorkers = 256;
// The parent fills these after each fork; the signal handler reads them.
pid_t WorkerPids[kMaxWorkers];
volatile sig_atomic_t WorkerCount = 0;

// Passes the signal on to each worker, then restores the default action and raises the signal
// again, so the parent still ends by it.
void stop_workers_and_stop(int signal_number) {
  for (int i = 0; i < WorkerCount; ++i) kill(WorkerPids[i], SIGTERM);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

[[noreturn]] void worker(int jobs_fd, int results_fd, const std::vector<RvExportEntry> &entries,
                         const RvJobContext &context) {
  // A worker's copies of OUT's descriptors would keep the lock held after the parent ends.
  for (int fd : context.parent_fds) close(fd);
  RvStartWorker(context);
  uint32_t index;
  while (true) {
    ssize_t n = read(jobs_fd, &index, sizeof index);
    if (n < 0 && errno == EINTR) continue;
    // End of file once the parent closes the queue, a short read, or an index past entries each
    // end the worker.
    if (n != static_cast<ssize_t>(sizeof index) || index >= entries.size()) break;
    const std::string number = std::to_string(index);
    // B before the job and D after it let the parent tell a job that was begun but never finished.
    send_record(results_fd, "B " + number);
    RvJobResult result = RvRunJob(entries[index], context);
    for (const std::string &o : result.outputs) send_record(results_fd, "O " + number + " " + RvEscapeField(o));
    for (const std::string &p : result.problems) send_record(results_fd, "E " + number + " " + RvEscapeField(p));
    send_record(results_fd, "D " + number);
  }
  _exit(0);
}

// Every job left without a result: none of them was exported.
void not_started(const std::vector<std::size_t> &jobs, const std::string &why, RvPoolResult *pool) {
  for (std::size_t index : jobs) {
    if (pool->results.count(index) != 0) continue;
    pool->results[index].problems.push_back(why);
  }
}

}  // namespace

std::string RvPrintable(const std::string &text) {
  std::string shown;
  for (unsigned char c : text) {
    // Control bytes, DEL and backslash each become four characters, which fit piece with its NUL:
    // a tab gives "\x09" and a backslash "\x5C", so every escape can be told from text.
    if (c < 0x20 || c == 0x7f || c == '\\') {
      char piece[5];
      snprintf(piece, sizeof piece, "\\x%02X", c);
      shown += piece;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

RvPoolResult RvRunPool(const std::vector<RvExportEntry> &entries, const std::vector<std::size_t> &jobs, int workers,
                       const RvJobContext &context, RvExportReport *report) {
  RvPoolResult pool;
  if (jobs.empty()) return pool;
  int job_pipe[2], result_pipe[2];
  if (pipe2(job_pipe, O_CLOEXEC) != 0) {
    const std::string why = std::string("the workers cannot start: pipe: ") + strerror(errno);
    report->Problem("", why + "; nothing was exported");
    not_started(jobs, why, &pool);
    return pool;
  }
  if (pipe2(result_pipe, O_CLOEXEC) != 0) {
    const std::string why = std::string("the workers cannot start: pipe: ") + strerror(errno);
    close(job_pipe[0]);
    close(job_pipe[1]);
    report->Problem("", why + "; nothing was exported");
    not_started(jobs, why, &pool);
    return pool;
  }
  // Flushed so that text buffered before the fork is not copied into every worker.
  fflush(stdout);
  fflush(stderr);
  std::vector<pid_t> pids;
  int fork_error = 0;
  for (int w = 0; w < workers; ++w) {
    pid_t pid = fork();
    if (pid < 0) fork_error = errno;
    if (pid == 0) {
      close(job_pipe[1]);
      close(result_pipe[0]);
      worker(job_pipe[0], result_pipe[1], entries, context);
    }
    if (pid > 0) {
      pids.push_back(pid);
      WorkerPids[WorkerCount] = pid;
      WorkerCount = WorkerCount + 1;
    }
  }
  // Set only after the forks, so the workers keep the default actions.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, stop_workers_and_stop);
  // Workers killed outright close the job queue's far end: a write to it
  // fails with EPIPE, which ends the queue, instead of killing the run.
  signal(SIGPIPE, SIG_IGN);
  // The parent must drop its copies of the workers' ends. Otherwise the result pipe would never
  // read 0 and the loop below would not end, and job writes would not fail with EPIPE once all
  // workers are gone.
  close(job_pipe[0]);
  close(result_pipe[1]);
  if (pids.empty()) {
    close(job_pipe[1]);
    close(result_pipe[0]);
    const std::string why = std::string("the workers cannot start: fork: ") + strerror(fork_error);
    report->Problem("", why + "; nothing was exported");
    not_started(jobs, why, &pool);
    return pool;
  }
  if (fork_error != 0) {
    report->Note("", std::to_string(pids.size()) + " of " + std::to_string(workers) +
                         " workers started (fork: " + strerror(fork_error) + ")");
  }
  // Non-blocking, so the parent never waits on a full job pipe while workers wait on a full result
  // pipe; a write that would block leaves sent unchanged until poll reports room.
  fcntl(job_pipe[1], F_SETFL, fcntl(job_pipe[1], F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  int job_fd = job_pipe[1];
  std::string pending;
  std::map<std::size_t, RvJobResult> running;
  char buf[8192];
  while (true) {
    struct pollfd fds[2] = {{result_pipe[0], POLLIN, 0}, {job_fd, POLLOUT, 0}};
    int nfds = job_fd >= 0 ? 2 : 1;
    if (poll(fds, static_cast<nfds_t>(nfds), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (job_fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      bool queue_gone = false;
      while (sent < jobs.size()) {
        uint32_t index = static_cast<uint32_t>(jobs[sent]);
        ssize_t n = write(job_fd, &index, sizeof index);
        if (n != static_cast<ssize_t>(sizeof index)) {
          queue_gone = n < 0 && errno == EPIPE;
          break;
        }
        ++sent;
      }
      // The queue is closed once every index is sent, or when it can no longer be written.
      if (sent == jobs.size() || queue_gone || (fds[1].revents & (POLLERR | POLLHUP))) {
        close(job_fd);  // the workers end when the queue is empty
        job_fd = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(result_pipe[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // every worker has ended
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        // "D 7" is the shortest record, at three characters.
        if (line.size() < 3) continue;
        char kind = line[0];
        std::size_t space = line.find(' ', 2);
        // For "E 7 disk full", index is 7 and the text after the second space, "disk full", is
        // unescaped. "B 7" has no second space and gives "".
        std::size_t index = strtoul(line.c_str() + 2, nullptr, 10);
        if (index >= entries.size()) continue;
        std::string text = space == std::string::npos ? "" : RvUnescapeField(line.substr(space + 1));
        if (kind == 'B') {
          // Creates an empty result, so a job that never sends D is still found after the loop.
          running[index];
          report->Started(entries[index].rel);
        } else if (kind == 'O') {
          running[index].outputs.push_back(text);
        } else if (kind == 'E') {
          running[index].problems.push_back(text);
          report->Problem(entries[index].rel, text);
        } else if (kind == 'D') {
          pool.results[index] = std::move(running[index]);
          running.erase(index);
          report->Done();
        }
      }
    }
  }
  if (job_fd >= 0) close(job_fd);
  close(result_pipe[0]);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
  for (pid_t pid : pids) {
    int status = 0;
    struct rusage usage;
    // ru_maxrss of each reaped worker; peak_kib keeps the largest.
    if (wait4(pid, &status, 0, &usage) == pid) pool.peak_kib = std::max(pool.peak_kib, usage.ru_maxrss);
  }
  // A job begun by a worker that ended without finishing it.
  for (auto &[index, result] : running) {
    result.problems.push_back("the worker exporting it ended unexpectedly");
    report->Problem(entries[index].rel, result.problems.back());
    pool.results[index] = std::move(result);
  }
  // Jobs still queued, or never read, when the workers ended.
  for (std::size_t index : jobs) {
    if (pool.results.count(index) == 0) {
      RvJobResult missed;
      missed.problems.push_back("not exported: the workers ended early");
      report->Problem(entries[index].rel, missed.problems.back());
      pool.results[index] = std::move(missed);
    }
  }
  return pool;
}
