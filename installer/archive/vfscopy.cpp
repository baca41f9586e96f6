#include "installer/archive/vfscopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "installer/archive/utilvfs.h"
#include "installer/archive/vfs.h"

namespace {

constexpr size_t kCopyChunk = 8192;
constexpr int kStatusUnreadable = -2;
constexpr int kStatusUnexaminable = 1;

TarProgress g_progress = nullptr;

// A directory being copied, by the layer's identity: meeting it again
// below itself means a link has led back up.
struct DirId {
  dev_t dev;
  ino_t ino;
};

class MemberHandle {
 public:
  explicit MemberHandle(int handle) : handle_(handle) {}
  ~MemberHandle() {
    if (handle_ >= 0) mc_close(handle_);
  }
  MemberHandle(const MemberHandle &) = delete;
  MemberHandle &operator=(const MemberHandle &) = delete;
  int get() const { return handle_; }

 private:
  int handle_;
};

[[noreturn]] void stat_error(const char *source) {
  printf("stat error for %s\n", source);
  exit(kStatusUnexaminable);
}

bool write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// A new file that appears under its name only once it is complete. It is
// written as an unnamed file in its folder and linked in at the end; where
// unnamed files are not available it is written under a temporary name and
// renamed. A file already under the name is replaced by a rename, so that
// it is never missing either.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;
  ~PendingFile() { abandon(); }

  // False when the file cannot be created. The mode given is only a first
  // try: the umask and default ACLs apply to it.
  bool create(const char *destination, mode_t mode) {
    destination_ = destination;
    const char *slash = strrchr(destination, '/');
    dir_ = slash ? std::string(destination, static_cast<size_t>(slash - destination) + 1) : "./";
    if (unnamed_files_work()) {
      fd_ = open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
      if (fd_ >= 0) return true;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
      unnamed_files_work() = false;
    }
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      if (!temporary_name()) return false;
      fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) temporary_.clear();
    return fd_ >= 0;
  }
  int fd() const { return fd_; }

  // Puts the complete file under its name; false when that fails.
  bool commit() {
    if (!temporary_.empty()) {
      const bool closed = close_fd();
      const bool done = closed && rename(temporary_.c_str(), destination_.c_str()) == 0;
      if (done) temporary_.clear();
      return done;
    }
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (linkat(AT_FDCWD, self, AT_FDCWD, destination_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno != EEXIST) return false;
      // Replace the file there in one step: link under a temporary name
      // beside it, then rename over it.
      bool linked = false;
      for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
        if (!temporary_name()) break;
        linked = linkat(AT_FDCWD, self, AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!linked && errno != EEXIST) break;
      }
      if (!linked) {
        temporary_.clear();
        return false;
      }
      if (!close_fd() || rename(temporary_.c_str(), destination_.c_str()) != 0) return false;
      temporary_.clear();
      return true;
    }
    if (!close_fd()) {
      unlink(destination_.c_str());
      return false;
    }
    return true;
  }

  // Drops a file that will not be completed.
  void abandon() {
    close_fd();
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  static bool &unnamed_files_work() {
    static bool work = access("/proc/self/fd", X_OK) == 0;
    return work;
  }
  bool temporary_name() {
    static unsigned counter = 0;
    char name[64];
    snprintf(name, sizeof name, ".zel-%ld-%u", static_cast<long>(getpid()), counter++);
    temporary_ = dir_ + name;
    // The member's own name fitted the layer's paths; the temporary name
    // beside it only has to fit the system's.
    return temporary_.size() < PATH_MAX;
  }
  // Closes now, reporting what close says (a full disk may show only here).
  bool close_fd() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

  std::string destination_, dir_, temporary_;
  int fd_ = -1;
};

const char *link_problem(int error) {
  switch (error) {
    case EXDEV: return "its target is outside the archive";
    case ELOOP: return "it leads into a loop";
    default: return "its target is not in the archive";
  }
}

// True when source is a link that the layer would not follow; says so.
bool skipped_link(const char *source, int error) {
  struct stat st;
  if (mc_lstat(source, &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  fprintf(stderr, "Skipping link %s: %s\n", source, link_problem(error));
  return true;
}

// What links may copy. A link is written as a copy of its target, so a
// small archive of links to links could otherwise write without end (two
// links a level make 2^n copies): entries and bytes copied through links
// may reach 16 times those copied plainly, plus a start allowance.
struct LinkBudget {
  unsigned long long plain_entries = 0, plain_bytes = 0, linked_entries = 0, linked_bytes = 0;
  int beneath_link = 0;  // directory links on the way down to here

  bool allows(unsigned long long bytes) const {
    return linked_entries + 1 <= 16 * plain_entries + 1024 && linked_bytes + bytes <= 16 * plain_bytes + (64ULL << 20);
  }
  void count(bool linked, unsigned long long bytes) {
    if (linked) {
      ++linked_entries;
      linked_bytes += bytes;
    } else {
      ++plain_entries;
      plain_bytes += bytes;
    }
  }
};
LinkBudget g_budget;

bool is_link(const char *source) {
  struct stat st;
  return mc_lstat(source, &st) == 0 && S_ISLNK(st.st_mode);
}

// A directory to write into: made when missing, reused when there, but
// never reached through a link already in the destination (that would write
// outside it): such a link is replaced by a directory. False when the name
// is taken by something else.
bool make_directory(const char *path) {
  if (mkdir(path, 0755) == 0) return true;
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return unlink(path) == 0 && mkdir(path, 0755) == 0;
  return S_ISDIR(st.st_mode);
}

bool on_chain(const std::vector<DirId> &chain, const struct stat &st) {
  for (const DirId &id : chain)
    if (id.dev == st.st_dev && id.ino == st.st_ino) return true;
  return false;
}

void extract_tree(const char *source, const char *destination, std::vector<DirId> &chain) {
  const int dir = mc_opendir(source);
  if (dir < 0) exit(kStatusUnreadable);
  struct stat self;
  if (chain.empty() && mc_stat(source, &self) == 0) chain.push_back(DirId{self.st_dev, self.st_ino});
  while (const vfs_dirent *entry = mc_readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char source_path[kVfsMaxPath + 1], destination_path[kVfsMaxPath + 1];
    if (!join_vfs_path(source_path, source, entry->d_name) ||
        !join_vfs_path(destination_path, destination, entry->d_name)) {
      fprintf(stderr, "Skipping %s/%s: the path is longer than %zu characters\n", source, entry->d_name, kVfsMaxPath);
      continue;
    }
    struct stat st;
    if (mc_stat(source_path, &st) != 0) {
      if (skipped_link(source_path, errno)) continue;
      stat_error(source_path);
    }
    const bool linked = g_budget.beneath_link > 0 || is_link(source_path);
    const unsigned long long bytes = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
    if (linked && !g_budget.allows(bytes)) {
      fprintf(stderr, "Skipping %s: links in the archive copy too much\n", source_path);
      continue;
    }
    g_budget.count(linked, bytes);
    if (S_ISDIR(st.st_mode)) {
      if (on_chain(chain, st)) {
        fprintf(stderr, "Skipping link %s: %s\n", source_path, link_problem(ELOOP));
        continue;
      }
      if (!make_directory(destination_path)) {
        fprintf(stderr, "Skipping %s: %s is not a directory\n", source_path, destination_path);
        continue;
      }
      const bool through_link = is_link(source_path);
      g_budget.beneath_link += through_link;
      chain.push_back(DirId{st.st_dev, st.st_ino});
      extract_tree(source_path, destination_path, chain);
      chain.pop_back();
      g_budget.beneath_link -= through_link;
    } else {
      if (g_progress) g_progress(destination_path);
      if (copy_vfs_file(source_path, destination_path) == -1) {
        printf("Check Your available filesystem!\n");
        exit(kStatusUnreadable);
      }
    }
  }
  mc_closedir(dir);
}

}  // namespace

void tar_set_progress(TarProgress progress) { g_progress = progress; }

int tar_files(const char *archive_path, const char *destination) {
  if (setuid(getuid()) != 0) {
    perror("setuid");
    exit(kStatusUnexaminable);
  }
  char source[kVfsMaxPath + 1];
  const int n = snprintf(source, sizeof source, "tar:%s", archive_path);
  if (n < 0 || static_cast<size_t>(n) > kVfsMaxPath) {
    fprintf(stderr, "Skipping %s: the path is longer than %zu characters\n", archive_path, kVfsMaxPath);
    return 0;
  }
  vfs_init();
  g_budget = LinkBudget();
  extract_files(source, destination);
  vfs_shut();
  return 0;
}

int extract_files(const char *source, const char *destination) {
  std::vector<DirId> chain;
  extract_tree(source, destination, chain);
  return 1;
}

// The member's permission bits without set-user-ID and set-group-ID: those
// would hand the archive's maker the rights of whoever installs it.
mode_t extracted_mode(const struct stat &st) {
  return st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
}

// Gives the open file exactly mode (whatever the umask), and the times.
bool set_mode_and_times(int fd, mode_t mode, const struct stat &st) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_mode & 07777) != mode && fchmod(fd, mode) != 0) return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return futimens(fd, times) == 0;
}

int copy_vfs_file(const char *source, const char *destination) {
  struct stat st;
  if (mc_stat(source, &st) != 0) stat_error(source);
  MemberHandle member(mc_open(source, O_RDONLY));
  if (member.get() < 0) stat_error(source);
  const mode_t mode = extracted_mode(st);
  PendingFile out;
  if (!out.create(destination, mode)) return -1;

  bool written = true;
  char buffer[kCopyChunk];
  for (;;) {
    const ssize_t got = mc_read(member.get(), buffer, sizeof buffer);
    if (got < 0) {
      out.abandon();
      stat_error(source);  // the archive changed under us
    }
    if (got == 0) break;
    if (!write_all(out.fd(), buffer, static_cast<size_t>(got))) {
      written = false;
      break;
    }
  }
  return written && set_mode_and_times(out.fd(), mode, st) && out.commit() ? 1 : -1;
}
