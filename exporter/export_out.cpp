/*
 * Keeps OUT to one run at a time and moves files into and out of it through descriptors opened
 * from OUT without following links. RvLockOut takes an exclusive flock on the lock file. That same
 * descriptor is where RvMakeScratch records a scratch name before making the folder, where
 * RvRecordedScratch reads back a name an earlier run left, and where RvRemoveScratch clears it
 * once that folder is gone. The removal and rename functions find rel's folder part by part with
 * RvOpenFolderAt, and act only on a regular file or real folder they find there.
 */
#include "exporter/export_out.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "exporter/export_state.h"

namespace {

// With the 17-character prefix, a scratch name is 23 characters long.
constexpr std::size_t kScratchLetters = 6;
// The lock file holds one line: the scratch folder's name.
constexpr std::size_t kLockRecordMax = 256;
constexpr int kScratchAttempts = 100;

struct DirCloser {
  void operator()(DIR *d) const { closedir(d); }
};

// Passes only the prefix followed by exactly six ASCII letters or digits:
// ".jdx-export.work.a1B2c3" passes, while ".jdx-export.work.a1B2c" or one holding "/" fails, so a
// recorded name can name nothing else.
bool is_scratch_name(const std::string &name) {
  const std::string prefix = kScratchPrefix;
  if (name.size() != prefix.size() + kScratchLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string fresh_scratch_name() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kScratchLetters];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness, the time and the process: the name
    // is refused anyway when it exists.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mix =
        static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(getpid()) << 20);
    // Each byte takes the low eight bits of mix, which then steps on, so the six bytes differ even
    // from one seed.
    for (unsigned char &r : random) {
      r = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string name = kScratchPrefix;
  // sizeof kLetters counts the closing NUL, so bytes fall on the 62 characters only: byte 200
  // gives 200 % 62 = 14, the letter 'o'.
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// Truncating first means a shorter name leaves no tail of an older one. fsync puts the record on
// disk before the caller makes the folder it names.
bool write_record(int lock_fd, const std::string &name) {
  const std::string line = name + "\n";
  return ftruncate(lock_fd, 0) == 0 &&
         pwrite(lock_fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size()) && fsync(lock_fd) == 0;
}

// The folder holding rel's last part, and that part.
RvFd open_parent(int out_fd, const std::string &rel, std::string *name) {
  // For "a/b/c.html" this gives the name "c.html" and the folder "a/b". For "c.html" the folder is
  // "", which opens out_fd anew.
  const std::size_t slash = rel.rfind('/');
  *name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return RvOpenFolderAt(out_fd, slash == std::string::npos ? "" : rel.substr(0, slash));
}

}  // namespace

// Setting -1 after closing means a second Reset, or the destructor after a move, closes nothing.
void RvFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool RvIsExporterName(const std::string &rel) {
  return rel == kStateName || rel == kLockName || rel.compare(0, strlen(kScratchPrefix), kScratchPrefix) == 0 ||
         rel == ".jdx-export.work";
}

RvFd RvOpenFolderAt(int at, const std::string &rel) {
  // Opening "." gives a descriptor of its own, so the caller may close at and keep the result.
  RvFd folder(openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = 0;
  while (folder.valid() && start < rel.size()) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    const std::string part = rel.substr(start, slash - start);
    start = slash + 1;
    // Doubled or trailing slashes give empty parts, which are skipped: "a//b/" walks "a", then
    // "b".
    if (part.empty()) continue;
    // The move assignment closes the previous folder. A failed openat leaves the folder invalid
    // with errno set, which ends the loop.
    folder = RvFd(openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return folder;
}

RvFd RvLockOut(int out_fd, std::string *why) {
  // O_NONBLOCK keeps the open from waiting when a FIFO sits under the lock's name; the fstat below
  // then refuses it.
  RvFd lock(openat(out_fd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!lock.valid()) {
    *why = std::string(kLockName) + " cannot be opened: " + (errno == ELOOP ? "it is a link" : strerror(errno));
    return lock;
  }
  struct stat st;
  if (fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = std::string(kLockName) + " is " + RvFileKindName(st.st_mode) + ", not the exporter's lock";
    return RvFd();
  }
  // The lock lasts while this descriptor, or any copy of it, stays open.
  while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    *why = errno == EWOULDBLOCK ? "another jdx-export is writing into it; try again when it has ended"
                                : std::string("its lock cannot be taken: ") + strerror(errno);
    return RvFd();
  }
  return lock;
}

std::string RvRecordedScratch(int lock_fd) {
  char text[kLockRecordMax];
  const ssize_t n = pread(lock_fd, text, sizeof text - 1, 0);
  if (n <= 0) return "";
  std::string name(text, static_cast<std::size_t>(n));
  name = name.substr(0, name.find('\n'));
  // Anything else, including a name cut off by the 255-byte read, counts as no record.
  return is_scratch_name(name) ? name : "";
}

std::string RvMakeScratch(int out_fd, int lock_fd, std::string *why) {
  for (int attempt = 0; attempt < kScratchAttempts; ++attempt) {
    const std::string name = fresh_scratch_name();
    // Recorded first: a run killed at any point leaves a name the next run
    // finds.
    if (!write_record(lock_fd, name)) {
      *why = std::string("the lock file cannot record it: ") + strerror(errno);
      return "";
    }
    // mkdirat fails with EEXIST on any existing entry, a link included, so an existing name is
    // never taken over. The next attempt writes its own name over the record.
    if (mkdirat(out_fd, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) {
      *why = strerror(errno);
      return "";
    }
  }
  *why = "every name tried exists";
  return "";
}

void RvRemoveScratch(int out_fd, int lock_fd, const std::string &name) {
  if (!is_scratch_name(name)) return;
  RvFd folder(openat(out_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.valid()) {
    // The workers write files only; fdopendir takes over its own copy.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(dup(folder.get())));
    std::vector<std::string> names;
    // All names are gathered before any unlink, so the readdir walk does not run over entries it
    // is removing.
    while (const dirent *e = dir ? readdir(dir.get()) : nullptr) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    for (const std::string &n : names) {
      struct stat st;
      // A link is unlinked itself, not its target. A folder is left in place, so the rmdir below
      // fails and the record stays.
      if (fstatat(folder.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        unlinkat(folder.get(), n.c_str(), 0);
    }
  }
  // A record left (it cannot be cleared) names a folder that is gone: the
  // next run finds nothing to remove.
  if ((unlinkat(out_fd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ftruncate(lock_fd, 0) != 0) {
    // The record stays; the next run finds the folder gone and clears it.
  }
}

int RvRemoveOutput(int out_fd, const std::string &rel, std::string *why) {
  if (!RvPlainRelativePath(rel)) {
    *why = "not a path inside OUT";
    return -1;
  }
  std::string name;
  RvFd parent = open_parent(out_fd, rel, &name);
  if (!parent.valid()) {
    // A missing folder on the way means the file is not there either, which counts as nothing to
    // remove.
    if (errno == ENOENT) return 0;
    *why = errno == ELOOP || errno == ENOTDIR ? "a folder on its way is a link or not a folder: not followed"
                                              : strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return 0;
    *why = strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "it is " + RvFileKindName(st.st_mode) + ", which the exporter never writes: left as it is";
    return -1;
  }
  if (unlinkat(parent.get(), name.c_str(), 0) != 0) {
    *why = strerror(errno);
    return -1;
  }
  return 1;
}

void RvRemoveEmptyFolder(int out_fd, const std::string &rel) {
  if (!RvPlainRelativePath(rel)) return;
  std::string name;
  RvFd parent = open_parent(out_fd, rel, &name);
  struct stat st;
  // AT_REMOVEDIR fails on a folder that has entries, so only an empty folder goes.
  if (parent.valid() && fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
}

bool RvRenameIntoOut(const std::string &from, const std::string &out, const std::string &rel, std::string *why) {
  const std::size_t slash = rel.rfind('/');
  const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  // OUT is opened by path, refusing a link at its last part; each folder of rel below it is then
  // opened with O_NOFOLLOW.
  const RvFd top(open(out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const RvFd folder = top.valid() ? RvOpenFolderAt(top.get(), slash == std::string::npos ? "" : rel.substr(0, slash))
                                  : RvFd();
  if (!folder.valid()) {
    *why = std::string("its folder cannot be opened: ") + strerror(errno);
    return false;
  }
  struct stat st;
  if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) {
      *why = "its place is taken by " + RvFileKindName(st.st_mode) + ", which is left as it is";
      return false;
    }
  } else if (errno != ENOENT) {
    *why = strerror(errno);
    return false;
  }
  // from is taken relative to the current folder unless it is absolute. renameat replaces the
  // target in one step, so a reader sees either the old file or the new one whole.
  if (renameat(AT_FDCWD, from.c_str(), folder.get(), name.c_str()) != 0) {
    *why = strerror(errno);
    return false;
  }
  return true;
}
