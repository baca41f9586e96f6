// OUT as the exporter keeps it: one run at a time (a lock), the run's
// scratch folder, and removal of what earlier runs wrote. Everything here
// works on descriptors from OUT's own, opened without following links, so
// that a link put into OUT never leads a removal or a write out of it.
#pragma once
#include <string>

// A descriptor, closed when it goes.
class RvFd {
 public:
  explicit RvFd(int fd = -1) : fd_(fd) {}
  ~RvFd() { Reset(); }
  RvFd(RvFd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RvFd &operator=(RvFd &&other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  RvFd(const RvFd &) = delete;
  RvFd &operator=(const RvFd &) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset();

 private:
  int fd_;
};

// Names OUT keeps for itself, at its top: the state of the last run, the
// lock, and the scratch folders (".jdx-export.work." and six letters or
// digits). No export has an output there.
constexpr const char *kStateName = ".jdx-export.state";
constexpr const char *kLockName = ".jdx-export.lock";
constexpr const char *kScratchPrefix = ".jdx-export.work.";
bool RvIsExporterName(const std::string &rel);

// The folder rel under the folder at, each part opened with O_NOFOLLOW:
// invalid, with errno set, when a part is missing, not a folder or a link.
// rel "" is at itself, opened anew.
RvFd RvOpenFolderAt(int at, const std::string &rel);

// Takes OUT's lock (OUT/.jdx-export.lock, made when missing, never through a
// link). Invalid, with why, when another run holds it or it cannot be
// taken. The lock file also records the run's scratch folder.
RvFd RvLockOut(int out_fd, std::string *why);

// The scratch folder an earlier run recorded in the lock file, "" for none;
// only a name of the scratch folders' form is taken.
std::string RvRecordedScratch(int lock_fd);

// Makes a new scratch folder at OUT's top under a fresh name, recorded in
// the lock file before the folder is made. Refuses any name that exists.
// Returns the name, or "" with why.
std::string RvMakeScratch(int out_fd, int lock_fd, std::string *why);

// Removes a scratch folder and the files in it, never following a link, and
// then its record. Only a name of the scratch folders' form is touched.
void RvRemoveScratch(int out_fd, int lock_fd, const std::string &name);

// Renames the file at from (in the scratch folder, on OUT's file system) to
// rel under OUT, its folders found from OUT without following links. Only a
// regular file, or nothing, at rel is replaced: anything else there is not
// the exporter's. False with why otherwise.
bool RvRenameIntoOut(const std::string &from, const std::string &out, const std::string &rel, std::string *why);

// Removes the regular file rel (a plain relative path) under OUT, walking
// folders without following links. Returns 1 when removed, 0 when it is not
// there, -1 with why when something else is in its place or the removal
// failed.
int RvRemoveOutput(int out_fd, const std::string &rel, std::string *why);

// Removes the folder rel under OUT when it is empty and a real folder.
void RvRemoveEmptyFolder(int out_fd, const std::string &rel);
