#include "installer/archive/vfscopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "installer/archive/container.h"
#include "installer/archive/tar.h"
#include "installer/archive/utilvfs.h"
#include "installer/archive/vfs.h"

namespace {

constexpr size_t kCopyChunk = 65536;
constexpr int kAllWritten = 0;
constexpr int kSomeLeftOut = 1;
constexpr int kFailed = -2;
constexpr int kStatusUnexaminable = 1;

TarProgress g_progress = nullptr;
int g_left_out = 0;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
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

ssize_t read_some(int fd, char *buffer, size_t size) {
  ssize_t got;
  do {
    got = read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// A name beside the file being written, unused as far as this process knows.
void temporary_name(char *out, size_t size) {
  static const long pid = static_cast<long>(getpid());
  static unsigned counter = 0;
  snprintf(out, size, ".zel-%ld-%u", pid, counter++);
}

// A new file that appears under its name only once it is complete: it is
// written under a temporary name in its folder and renamed over the name, so
// a file already there is replaced in one step and never missing.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;
  ~PendingFile() { abandon(); }

  // False when the file cannot be created. The mode given is only a first
  // try: the umask and default ACLs apply to it.
  bool create(int dir, const char *name, mode_t mode) {
    dir_ = dir;
    name_ = name;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temporary_name(temporary_, sizeof temporary_);
      fd_ = openat(dir, temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) temporary_[0] = '\0';
    return fd_ >= 0;
  }
  int fd() const { return fd_; }

  // Puts the complete file under its name; false when that fails.
  bool commit() {
    if (!close_fd() || renameat(dir_, temporary_, dir_, name_) != 0) return false;
    temporary_[0] = '\0';
    return true;
  }

  // Drops a file that will not be completed.
  void abandon() {
    close_fd();
    if (temporary_[0]) unlinkat(dir_, temporary_, 0);
    temporary_[0] = '\0';
  }

 private:
  // Closes now, reporting what close says (a full disk may show only here).
  bool close_fd() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

  int dir_ = -1;
  const char *name_ = nullptr;
  char temporary_[64] = "";
  int fd_ = -1;
};

// The member's permission bits without set-user-ID and set-group-ID: those
// would hand the archive's maker the rights of whoever installs it.
mode_t extracted_mode(mode_t mode) { return mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID); }

// Gives the open file exactly mode (whatever the umask), and the times.
bool set_mode_and_times(int fd, mode_t mode, int64_t atime, int64_t mtime) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_mode & 07777) != mode && fchmod(fd, mode) != 0) return false;
  struct timespec times[2] = {};
  times[0].tv_sec = static_cast<time_t>(atime);
  times[1].tv_sec = static_cast<time_t>(mtime);
  return futimens(fd, times) == 0;
}

bool is_folder_at(int dir, const char *name) {
  struct stat st;
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Makes name in dir a hard link to target_name in target_dir, replacing a
// file already there in one step: linked under a temporary name, then
// renamed over it. False with errno when no link can be made.
bool link_into_place(int target_dir, const char *target_name, int dir, const char *name) {
  struct stat there, target;
  if (fstatat(dir, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      fstatat(target_dir, target_name, &target, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == target.st_dev &&
      there.st_ino == target.st_ino)
    return true;  // already this very file: a rename would leave the temporary name behind
  char temporary[64];
  bool linked = false;
  for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
    temporary_name(temporary, sizeof temporary);
    linked = linkat(target_dir, target_name, dir, temporary, 0) == 0;
    if (!linked && errno != EEXIST) return false;
  }
  if (!linked) return false;
  if (renameat(dir, temporary, dir, name) != 0) {
    const int error = errno;
    unlinkat(dir, temporary, 0);
    errno = error;
    return false;
  }
  return true;
}

const char *link_problem(int error) {
  switch (error) {
    case EXDEV: return "its target is outside the archive";
    case ELOOP: return "it leads into a loop";
    default: return "its target is not in the archive";
  }
}

// What links may copy. A symbolic link is written as a copy of its target,
// so a small archive of links to links could otherwise write without end
// (two links a level make 2^n copies): entries and bytes copied through
// links may reach 16 times those written plainly, plus a start allowance.
struct LinkBudget {
  unsigned long long plain_entries = 0, plain_bytes = 0, linked_entries = 0, linked_bytes = 0;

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

// "a/b/c" as the folder "a/b" and the name "c"; "c" as "" and "c".
void split_path(const std::string &rel, std::string *folder, std::string *name) {
  const size_t slash = rel.rfind('/');
  *folder = slash == std::string::npos ? std::string() : rel.substr(0, slash);
  *name = slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// Folders of the destination by their path below it, opened from the
// destination down one component at a time and never through a link. The
// few used last stay open, so a copy in archive order seldom opens a folder
// twice, and no walk keeps a descriptor per level.
class Folders {
 public:
  enum Result { kOpen, kTaken, kFailed };

  explicit Folders(int root) : root_(root) {}
  ~Folders() {
    for (const Slot &slot : slots_) close(slot.fd);
    close(root_);
  }
  Folders(const Folders &) = delete;
  Folders &operator=(const Folders &) = delete;

  // The descriptor of the folder rel ("" for the destination), made where
  // missing; a link standing in its way is replaced by a folder. It stays
  // open while fewer than kSlots other folders are asked for. kTaken, with
  // the path below the destination that is taken, when a name on the way is
  // something else; kFailed with errno when a folder cannot be made.
  Result open(const std::string &rel, int *fd, std::string *taken) {
    *fd = root_;
    if (rel.empty()) return kOpen;
    if ((*fd = cached(rel)) >= 0) return kOpen;
    // From the nearest open folder above.
    int at = root_;
    size_t start = 0;
    for (size_t slash = rel.rfind('/'); slash != std::string::npos && slash > 0; slash = rel.rfind('/', slash - 1)) {
      const int above = cached(rel.substr(0, slash));
      if (above >= 0) {
        at = above;
        start = slash + 1;
        break;
      }
    }
    bool own = false;
    for (;;) {
      size_t slash = rel.find('/', start);
      if (slash == std::string::npos) slash = rel.size();
      int next = -1;
      const Result result = step(at, rel.substr(start, slash - start).c_str(), &next);
      const int error = errno;
      if (own) close(at);
      if (result != kOpen) {
        if (result == kTaken) *taken = rel.substr(0, slash);
        errno = error;
        return result;
      }
      at = next;
      own = true;
      if (slash == rel.size()) break;
      start = slash + 1;
    }
    keep(rel, at);
    *fd = at;
    return kOpen;
  }

 private:
  struct Slot {
    std::string rel;
    int fd;
    unsigned long used;
  };
  static constexpr size_t kSlots = 16;

  static Result step(int dir, const char *name, int *fd) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      *fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (*fd >= 0) return kOpen;
      if (errno == ENOENT) {
        if (mkdirat(dir, name, 0755) != 0 && errno != EEXIST) return kFailed;
        continue;
      }
      if (errno != ELOOP && errno != ENOTDIR) return kFailed;
      struct stat st;
      if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return kFailed;
      if (!S_ISLNK(st.st_mode)) return kTaken;
      // A link already in the destination is never followed: it would lead
      // the copy outside. A folder takes its place.
      if (unlinkat(dir, name, 0) != 0 || mkdirat(dir, name, 0755) != 0) return kFailed;
    }
    return kFailed;
  }
  int cached(const std::string &rel) {
    for (Slot &slot : slots_) {
      if (slot.rel == rel) {
        slot.used = ++clock_;
        return slot.fd;
      }
    }
    return -1;
  }
  void keep(const std::string &rel, int fd) {
    if (slots_.size() < kSlots) {
      slots_.push_back(Slot{rel, fd, ++clock_});
      return;
    }
    Slot &oldest = *std::min_element(slots_.begin(), slots_.end(),
                                     [](const Slot &a, const Slot &b) { return a.used < b.used; });
    close(oldest.fd);
    oldest = Slot{rel, fd, ++clock_};
  }

  int root_;
  std::vector<Slot> slots_;
  unsigned long clock_ = 0;
};

// One extraction of the tree below top into the destination. Members are
// placed in archive order (folders and files, then hard links, then copies
// through symbolic links, which read the files already written), so the
// archive itself is read forward only.
class Extraction {
 public:
  Extraction(Archive &archive, const ArchiveEntry &top, const char *source, const char *destination, int root)
      : archive_(archive), top_(top), source_(source), destination_(destination), folders_(root),
        written_(archive.next_ino + 1, false), buffer_(new char[kCopyChunk]) {}

  int run() {
    left_out_ = archive_.left_out;
    for (const ArchiveEntry *entry : in_archive_order()) {
      if (failed_) break;
      place(*entry);
    }
    for (size_t i = 0; i < hard_links_.size() && !failed_; ++i) place_hard_link(*hard_links_[i]);
    for (size_t i = 0; i < symbolic_links_.size() && !failed_; ++i) place_symbolic_link(*symbolic_links_[i]);
    g_left_out = left_out_;
    if (failed_) return kFailed;
    if (left_out_ == 0) return kAllWritten;
    vfs_fault(true, "%d %s of %s left out", left_out_, left_out_ == 1 ? "member" : "members",
              shown_name(archive_.path).c_str());
    return kSomeLeftOut;
  }

 private:
  using Chain = std::vector<const ArchiveEntry *>;

  std::vector<const ArchiveEntry *> in_archive_order() const {
    std::vector<const ArchiveEntry *> entries;
    std::vector<const ArchiveEntry *> pending{&top_};
    while (!pending.empty()) {
      const ArchiveEntry *dir = pending.back();
      pending.pop_back();
      for (const ArchiveEntry *child = dir->first_child; child; child = child->next_sibling) {
        entries.push_back(child);
        if (child->is_dir()) pending.push_back(child);
      }
    }
    std::sort(entries.begin(), entries.end(), [](const ArchiveEntry *a, const ArchiveEntry *b) {
      return a->data_offset != b->data_offset ? a->data_offset < b->data_offset : a->ino < b->ino;
    });
    return entries;
  }

  // The entry's path below top; false when it is not below top.
  bool relative_path(const ArchiveEntry &entry, std::string *rel) const {
    std::vector<const std::string *> names;
    for (const ArchiveEntry *at = &entry; at != &top_; at = at->parent) {
      if (at->parent == at) return false;
      names.push_back(&at->name);
    }
    rel->clear();
    for (size_t i = names.size(); i-- > 0;) {
      rel->append(*names[i]);
      if (i) rel->push_back('/');
    }
    return true;
  }

  bool destination_of(const std::string &rel, std::string *destination) const {
    *destination = destination_ + "/" + rel;
    return destination->size() <= kVfsMaxPath;
  }

  void leave_out(const std::string &rel, const std::string &why) {
    fprintf(stderr, "Skipping %s: %s\n", shown_name(source_ + "/" + rel).c_str(), why.c_str());
    ++left_out_;
  }
  void leave_out_link(const std::string &rel, const char *why) {
    fprintf(stderr, "Skipping link %s: %s\n", shown_name(source_ + "/" + rel).c_str(), why);
    ++left_out_;
  }
  void too_long(const std::string &rel) {
    char why[64];
    snprintf(why, sizeof why, "the path is longer than %zu characters", kVfsMaxPath);
    leave_out(rel, why);
  }

  void cannot_write(const std::string &destination, int error) {
    printf("Check Your available filesystem!\n");
    vfs_fault(false, "Couldn't write %s: %s", shown_name(destination).c_str(), strerror(error));
    failed_ = true;
  }

  // The folder for rel opened (true), or rel left out or the copy failed.
  bool open_folder(const std::string &rel, const std::string &member, bool tell, int *fd) {
    std::string taken;
    switch (folders_.open(rel, fd, &taken)) {
      case Folders::kOpen: return true;
      case Folders::kTaken:
        if (tell) leave_out(member, shown_name(destination_ + "/" + taken) + " is not a directory");
        return false;
      case Folders::kFailed: cannot_write(destination_ + "/" + rel, errno); return false;
    }
    return false;
  }

  // The folder of the file rel and the file's name in it; false when the
  // file cannot go there (told).
  bool place_for_file(const std::string &rel, const std::string &destination, std::string *name, int *dir) {
    std::string folder;
    split_path(rel, &folder, name);
    if (!open_folder(folder, rel, true, dir)) return false;
    if (is_folder_at(*dir, name->c_str())) {
      leave_out(rel, shown_name(destination) + " is a directory");
      return false;
    }
    return true;
  }

  void place(const ArchiveEntry &entry) {
    std::string rel, destination;
    relative_path(entry, &rel);
    if (!destination_of(rel, &destination)) {
      if (entry.from_header) too_long(rel);  // a folder made for a path: its members tell
      return;
    }
    if (entry.is_dir()) {
      budget_.count(false, 0);
      int fd;
      open_folder(rel, rel, entry.from_header, &fd);
    } else if (entry.link == LinkKind::kHard) {
      hard_links_.push_back(&entry);
    } else if (entry.link == LinkKind::kSymbolic) {
      symbolic_links_.push_back(&entry);
    } else {
      budget_.count(false, static_cast<unsigned long long>(entry.size));
      write_member(entry, rel, destination);
    }
  }

  // A file (or a device or FIFO, written as an empty file) from the
  // archive's data.
  void write_member(const ArchiveEntry &entry, const std::string &rel, const std::string &destination) {
    std::string name;
    int dir;
    if (!place_for_file(rel, destination, &name, &dir)) return;
    if (g_progress) g_progress(destination.c_str());
    const mode_t mode = extracted_mode(entry.mode);
    PendingFile out;
    if (!out.create(dir, name.c_str(), mode)) return cannot_write(destination, errno);
    for (int64_t done = 0; done < entry.size;) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(entry.size - done, kCopyChunk));
      const ssize_t got = archive_.source->read_at(entry.data_offset + done, buffer_.get(), want);
      if (got <= 0) {
        // The archive changed since it was read.
        vfs_fault(false, "%s: unexpected end of archive in member %s", shown_name(archive_.path).c_str(),
                  shown_name(rel).c_str());
        failed_ = true;
        return;
      }
      if (!write_all(out.fd(), buffer_.get(), static_cast<size_t>(got))) return cannot_write(destination, errno);
      done += got;
    }
    if (!set_mode_and_times(out.fd(), mode, entry.atime, entry.mtime) || !out.commit())
      return cannot_write(destination, errno);
    written_[entry.ino] = true;
  }

  // A copy of the file this extraction wrote for source, with its mode and
  // times; announced unless the caller has done so.
  void copy_written(const ArchiveEntry &source, const std::string &rel, const std::string &destination,
                    bool announced = false) {
    std::string source_rel, source_folder, source_name;
    int source_dir;
    if (!written_[source.ino] || !relative_path(source, &source_rel)) {
      return leave_out_link(rel, "its target was not written");
    }
    split_path(source_rel, &source_folder, &source_name);
    if (!open_folder(source_folder, rel, true, &source_dir)) return;
    Descriptor in(openat(source_dir, source_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return leave_out_link(rel, "its target was not written");
    std::string name;
    int dir;
    if (!place_for_file(rel, destination, &name, &dir)) return;
    if (g_progress && !announced) g_progress(destination.c_str());
    const mode_t mode = extracted_mode(source.mode);
    PendingFile out;
    if (!out.create(dir, name.c_str(), mode)) return cannot_write(destination, errno);
    for (;;) {
      const ssize_t got = read_some(in.get(), buffer_.get(), kCopyChunk);
      if (got < 0) return cannot_write(destination, errno);
      if (got == 0) break;
      if (!write_all(out.fd(), buffer_.get(), static_cast<size_t>(got))) return cannot_write(destination, errno);
    }
    if (!set_mode_and_times(out.fd(), mode, source.atime, source.mtime) || !out.commit())
      return cannot_write(destination, errno);
  }

  void place_hard_link(const ArchiveEntry &link) {
    std::string rel, destination;
    relative_path(link, &rel);
    if (!destination_of(rel, &destination)) return too_long(rel);
    const ArchiveEntry *target = resolve_link(archive_, link);
    if (!target) return leave_out_link(rel, link_problem(errno));
    if (target->is_dir()) return copy_through_link(link, *target, rel, destination);
    std::string target_rel, target_folder, target_name;
    if (!written_[target->ino] || !relative_path(*target, &target_rel))
      return leave_out_link(rel, "its target was not written");
    split_path(target_rel, &target_folder, &target_name);
    int target_dir, dir;
    std::string name;
    if (!open_folder(target_folder, rel, true, &target_dir)) return;
    if (!place_for_file(rel, destination, &name, &dir)) return;
    if (g_progress) g_progress(destination.c_str());
    if (link_into_place(target_dir, target_name.c_str(), dir, name.c_str())) return;
    // Another file system (a folder mounted in the destination), or one
    // without hard links: a copy.
    if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP)
      return copy_written(*target, rel, destination, true);
    cannot_write(destination, errno);
  }

  void place_symbolic_link(const ArchiveEntry &link) {
    std::string rel, destination;
    relative_path(link, &rel);
    if (!destination_of(rel, &destination)) return too_long(rel);
    const ArchiveEntry *target = resolve_link(archive_, link);
    if (!target) return leave_out_link(rel, link_problem(errno));
    copy_through_link(link, *target, rel, destination);
  }

  bool within_budget(const ArchiveEntry &target, const std::string &rel) {
    const unsigned long long bytes = target.is_dir() ? 0 : static_cast<unsigned long long>(target.size);
    if (!budget_.allows(bytes)) {
      leave_out(rel, "links in the archive copy too much");
      return false;
    }
    budget_.count(true, bytes);
    return true;
  }

  // The link written as a copy of its target: a file, or a whole tree.
  void copy_through_link(const ArchiveEntry &link, const ArchiveEntry &target, const std::string &rel,
                         const std::string &destination) {
    if (!within_budget(target, rel)) return;
    if (!target.is_dir()) return copy_written(target, rel, destination);
    // The folders the link lies in: a link to one of them would copy a
    // folder into itself.
    Chain chain;
    for (const ArchiveEntry *at = link.parent;; at = at->parent) {
      chain.push_back(at);
      if (at == &top_ || at->parent == at) break;
    }
    copy_tree(target, rel, chain);
  }

  static bool on_chain(const Chain &chain, const ArchiveEntry *dir) {
    return std::find(chain.begin(), chain.end(), dir) != chain.end();
  }

  // Copies the folder source into rel, depth first with a stack of its own;
  // every entry met counts against the link budget.
  void copy_tree(const ArchiveEntry &source, const std::string &rel, Chain &chain) {
    if (on_chain(chain, &source)) return leave_out_link(rel, link_problem(ELOOP));
    int fd;
    if (!open_folder(rel, rel, true, &fd)) return;
    struct Frame {
      const ArchiveEntry *next;
      std::string rel;
    };
    std::vector<Frame> stack{Frame{source.first_child, rel}};
    chain.push_back(&source);
    while (!stack.empty() && !failed_) {
      if (!stack.back().next) {
        stack.pop_back();
        chain.pop_back();
        continue;
      }
      const ArchiveEntry &entry = *stack.back().next;
      stack.back().next = entry.next_sibling;
      const std::string child_rel = stack.back().rel + "/" + entry.name;
      std::string destination;
      if (!destination_of(child_rel, &destination)) {
        too_long(child_rel);
        continue;
      }
      const ArchiveEntry *target = entry.link == LinkKind::kNone ? &entry : resolve_link(archive_, entry);
      if (!target) {
        leave_out_link(child_rel, link_problem(errno));
        continue;
      }
      if (!within_budget(*target, child_rel)) continue;
      if (!target->is_dir()) {
        copy_written(*target, child_rel, destination);
      } else if (on_chain(chain, target)) {
        leave_out_link(child_rel, link_problem(ELOOP));
      } else if (open_folder(child_rel, child_rel, true, &fd)) {
        chain.push_back(target);
        stack.push_back(Frame{target->first_child, child_rel});
      }
    }
  }

  Archive &archive_;
  const ArchiveEntry &top_;
  const std::string source_, destination_;
  Folders folders_;
  LinkBudget budget_;
  std::vector<bool> written_;  // by ino: files this extraction wrote
  std::vector<const ArchiveEntry *> hard_links_, symbolic_links_;
  std::unique_ptr<char[]> buffer_;
  int left_out_ = 0;
  bool failed_ = false;
};

}  // namespace

void tar_set_progress(TarProgress progress) { g_progress = progress; }

int tar_files_left_out() { return g_left_out; }

const char *tar_files_fault() { return vfs_fault_text(); }

int tar_files(const char *archive_path, const char *destination) {
  g_left_out = 0;
  vfs_clear_fault();
  if (setuid(getuid()) != 0) {
    vfs_fault(false, "Couldn't give up set-user privileges: %s", strerror(errno));
    return kFailed;
  }
  char source[kVfsMaxPath + 1];
  const int n = snprintf(source, sizeof source, "tar:%s", archive_path);
  if (n < 0 || static_cast<size_t>(n) > kVfsMaxPath) {
    fprintf(stderr, "Skipping %s: the path is longer than %zu characters\n", shown_name(archive_path).c_str(),
            kVfsMaxPath);
    vfs_fault(true, "The path of tar archive %s is longer than %zu characters", shown_name(archive_path).c_str(),
              kVfsMaxPath);
    g_left_out = 1;
    return kSomeLeftOut;
  }
  vfs_init();
  const int status = extract_files(source, destination);
  vfs_shut();
  return status;
}

int extract_files(const char *source, const char *destination) {
  g_left_out = 0;
  Archive *archive = nullptr;
  errno = 0;
  const ArchiveEntry *top = vfs_find(source, &archive);
  if (!top || !top->is_dir()) {
    // An archive that cannot be read has told why already.
    if (!*vfs_fault_text())
      vfs_fault(false, "Couldn't open %s: %s", shown_name(source).c_str(), strerror(top ? ENOTDIR : errno));
    return kFailed;
  }
  const int root = open(destination, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    printf("Check Your available filesystem!\n");
    vfs_fault(false, "Couldn't write %s: %s", shown_name(destination).c_str(), strerror(errno));
    return kFailed;
  }
  Extraction extraction(*archive, *top, source, destination, root);
  return extraction.run();
}

int copy_vfs_file(const char *source, const char *destination) {
  struct stat st;
  if (mc_stat(source, &st) != 0) stat_error(source);
  MemberHandle member(mc_open(source, O_RDONLY));
  if (member.get() < 0) stat_error(source);
  const char *slash = strrchr(destination, '/');
  const std::string folder = !slash ? "." : slash == destination ? "/" : std::string(destination, slash);
  const char *name = slash ? slash + 1 : destination;
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return -1;
  const mode_t mode = extracted_mode(st.st_mode);
  PendingFile out;
  if (!out.create(dir.get(), name, mode)) return -1;
  std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
  for (;;) {
    const ssize_t got = mc_read(member.get(), buffer.get(), kCopyChunk);
    if (got < 0) {
      out.abandon();
      stat_error(source);  // the archive changed under us
    }
    if (got == 0) break;
    if (!write_all(out.fd(), buffer.get(), static_cast<size_t>(got))) return -1;
  }
  return set_mode_and_times(out.fd(), mode, st.st_atime, st.st_mtime) && out.commit() ? 1 : -1;
}
