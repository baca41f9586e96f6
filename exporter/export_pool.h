// The workers: forked processes that take entry numbers from one pipe and
// answer on another, one line per record: "B n" (begun), "O n path"
// (written), "E n why" (a problem), "D n" (done). A worker is a process,
// never a thread: the converter keeps its state in program-wide globals.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "exporter/export_jobs.h"
#include "exporter/export_tree.h"

// A name or message as one line of the terminal: control bytes (a newline
// that would forge a line of its own, an escape that would drive the
// terminal) and the backslash written as "\xHH".
std::string RvPrintable(const std::string &text);

// Telling what happens: one line per problem; on a terminal, a progress line
// under them.

class RvExportReport {
 public:
  explicit RvExportReport(std::size_t total) : total_(total), terminal_(isatty(2) != 0) {}

  void Problem(const std::string &rel, const std::string &why) {
    Note(rel, why);
    ++problems_;
  }
  // A line that is not a problem of the export.
  void Note(const std::string &rel, const std::string &why) {
    ClearProgress();
    fprintf(stderr, "jdx-export: %s: %s\n", RvPrintable(rel.empty() ? "." : rel).c_str(), RvPrintable(why).c_str());
    Progress();
  }
  void Started(const std::string &rel) {
    current_ = rel;
    Progress();
  }
  void Done() {
    ++done_;
    Progress();
  }
  void SetTotal(std::size_t total) { total_ = total; }
  void Finish() { ClearProgress(); }
  int problems() const { return problems_; }
  bool terminal() const { return terminal_; }

 private:
  void ClearProgress() {
    if (terminal_ && shown_) fputs("\r\033[K", stderr);
    shown_ = false;
  }
  void Progress() {
    if (!terminal_ || total_ == 0) return;
    std::string name = RvPrintable(current_.empty() ? "." : current_);
    if (name.size() > 60) name = "..." + name.substr(name.size() - 57);
    fprintf(stderr, "\r\033[K[%zu/%zu] %s", done_, total_, name.c_str());
    fflush(stderr);
    shown_ = true;
  }

  std::size_t total_;
  std::size_t done_ = 0;
  bool terminal_;
  bool shown_ = false;
  int problems_ = 0;
  std::string current_;
};

struct RvPoolResult {
  std::map<std::size_t, RvJobResult> results;  // jobs done
  long peak_kib = 0;                           // the largest worker's peak resident memory
};

// Exports the entries numbered in jobs with that many workers, reporting as
// they go. Every job has a result, also when its worker ended early.
RvPoolResult RvRunPool(const std::vector<RvExportEntry> &entries, const std::vector<std::size_t> &jobs, int workers,
                       const RvJobContext &context, RvExportReport *report);
