/*
 * Implements the layer's directory, stat and read calls over tar archives. Each call splits its
 * "tar:" path into an archive path and a member path (open_tar_path), reuses or reads and caches
 * the archive, then resolves the member with resolve_in_archive. The result either fills a stat
 * buffer or takes a slot in the fixed handle table. Handles and g_spellings hold pointers into
 * cached archives, so they are valid only until vfs_shut clears them along with the cache.
 */
#include "installer/archive/vfs.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "installer/archive/container.h"
#include "installer/archive/tar.h"
#include "installer/archive/utilvfs.h"

namespace {

constexpr char kTarPrefix[] = "tar:";

// One slot of the handle table; used marks it taken, and is_dir must match the call kind or the
// handle is refused.
struct Handle {
  bool used = false;
  bool is_dir = false;
  Archive *archive = nullptr;
  ArchiveEntry *entry = nullptr;
  int64_t position = 0;  // bytes read, or directory entries returned
  const ArchiveEntry *next_child = nullptr;  // directories: the next to return
  vfs_dirent dirent{};
};

Handle g_handles[kVfsHandles];
// Archive paths as callers spelled them, so that most lookups skip the
// canonicalisation.
std::unordered_map<std::string, Archive *> g_spellings;

// Takes the first free slot; the number returned is the index plus kVfsFirstHandle, so slot 0 is
// handle 3.
int allocate_handle(Archive *archive, ArchiveEntry *entry, bool is_dir) {
  for (int i = 0; i < kVfsHandles; ++i) {
    if (g_handles[i].used) continue;
    // Resetting the whole slot drops the position and dirent left by the slot's previous user.
    g_handles[i] = Handle();
    g_handles[i].used = true;
    g_handles[i].is_dir = is_dir;
    g_handles[i].archive = archive;
    g_handles[i].entry = entry;
    return i + kVfsFirstHandle;
  }
  fprintf(stderr, "No more virtual file handles\n");
  exit(1);
}

Handle *handle_of(int number, bool is_dir) {
  const int i = number - kVfsFirstHandle;
  // Passing a directory handle to mc_read, or a file handle to mc_readdir, fails here with EBADF.
  if (i < 0 || i >= kVfsHandles || !g_handles[i].used || g_handles[i].is_dir != is_dir) {
    errno = EBADF;
    return nullptr;
  }
  return &g_handles[i];
}

bool is_regular_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The archive of a "tar:" path and the member path inside it. The split
// points are the ends of archive suffixes followed by '/' or the end of the
// text, from the end towards the start; an archive already read wins, then
// one that exists as a file, so that members named like archives ("old.tar/")
// and folders named so ("/data/x.tar/") both resolve. Null with errno set.
Archive *open_tar_path(const char *path, std::string *inner) {
  if (strncmp(path, kTarPrefix, sizeof kTarPrefix - 1) != 0) {
    errno = ENOENT;
    return nullptr;
  }
  const char *text = path + sizeof kTarPrefix - 1;
  const size_t length = strlen(text);
  std::vector<size_t> splits;
  // Scanning from the end puts the longest candidate first: "x/a.tar/b.tgz/c" gives the split
  // after "b.tgz", then the one after "a.tar".
  for (size_t end = length; end > 0; --end)
    if ((end == length || text[end] == '/') && ends_with_archive_suffix(text, end)) splits.push_back(end);
  if (splits.empty()) {
    vfs_message(" Error ", "Couldn't open tar archive\n%s", text);
    vfs_fault(true, "Couldn't open tar archive %s", text);
    errno = ENOENT;
    return nullptr;
  }
  auto archive_path = [&](size_t end) { return canonical_path(std::string(text, end)); };
  // The longest candidate is kept when nothing is cached and no candidate is a regular file, so
  // read_tar_archive reports the failure for that path.
  size_t chosen = splits.front();
  Archive *archive = nullptr;
  for (size_t end : splits) {
    const std::string spelling(text, end);
    auto known = g_spellings.find(spelling);
    // An exact-spelling hit skips canonical_path; otherwise the canonical path is looked up in the
    // archive cache.
    archive = known != g_spellings.end() ? known->second : find_cached_archive(archive_path(end));
    if (archive) {
      // emplace keeps any mapping already present for this spelling.
      g_spellings.emplace(spelling, archive);
      chosen = end;
      break;
    }
  }
  if (!archive) {
    for (size_t end : splits) {
      if (is_regular_file(archive_path(end))) {
        chosen = end;
        break;
      }
    }
    // Only this branch reads an archive; a failed read leaves the cache and g_spellings unchanged.
    std::unique_ptr<Archive> read = read_tar_archive(archive_path(chosen));
    if (!read) {
      errno = ENOENT;
      return nullptr;
    }
    archive = cache_archive(std::move(read));
    g_spellings.emplace(std::string(text, chosen), archive);
  }
  *inner = chosen < length ? std::string(text + chosen + 1) : std::string();
  return archive;
}

ArchiveEntry *lookup(const char *path, bool follow_last, Archive **archive) {
  std::string inner;
  *archive = open_tar_path(path, &inner);
  if (!*archive) return nullptr;
  return resolve_in_archive(**archive, inner, follow_last);
}

void fill_stat(const Archive &archive, const ArchiveEntry &entry, struct stat *buf) {
  memset(buf, 0, sizeof *buf);
  // st_dev comes from the archive's id, so equal inode numbers in two archives stay distinct.
  buf->st_dev = archive.id;
  buf->st_ino = entry.ino;
  buf->st_nlink = 1;
  buf->st_uid = entry.uid;
  buf->st_gid = entry.gid;
  buf->st_rdev = entry.rdev;
  buf->st_blksize = 8192;
  // Both symbolic and hard links are described as S_IFLNK, with the target text's length as the
  // size.
  if (entry.link != LinkKind::kNone) {
    buf->st_mode = S_IFLNK | 0777;
    buf->st_size = static_cast<off_t>(entry.link_target.size());
  } else {
    buf->st_mode = entry.mode;
    buf->st_size = static_cast<off_t>(entry.size);
  }
  // Rounds up in 512-byte units, e.g. a size of 1000 gives 2 blocks.
  buf->st_blocks = (buf->st_size + 511) / 512;
  buf->st_mtim.tv_sec = static_cast<time_t>(entry.mtime);
  buf->st_atim.tv_sec = static_cast<time_t>(entry.atime);
  buf->st_ctim.tv_sec = static_cast<time_t>(entry.ctime);
}

int stat_path(const char *path, struct stat *buf, bool follow_last) {
  Archive *archive = nullptr;
  ArchiveEntry *entry = lookup(path, follow_last, &archive);
  if (!entry) return -1;
  fill_stat(*archive, *entry, buf);
  return 0;
}

}  // namespace

void vfs_init() {
  // Every session starts from empty handles and an empty cache.
  vfs_shut();
}

void vfs_shut() {
  // Handles are dropped first because they point at entries inside the cached archives that
  // clear_archive_cache releases.
  for (Handle &handle : g_handles) handle = Handle();
  g_spellings.clear();
  clear_archive_cache();
}

int mc_opendir(const char *path) {
  Archive *archive = nullptr;
  ArchiveEntry *entry = lookup(path, true, &archive);
  if (!entry) return -1;
  if (!entry->is_dir()) {
    errno = ENOTDIR;
    return -1;
  }
  return allocate_handle(archive, entry, true);
}

const vfs_dirent *mc_readdir(int number) {
  Handle *handle = handle_of(number, true);
  if (!handle) return nullptr;
  const ArchiveEntry &dir = *handle->entry;
  const int64_t index = handle->position;
  // Position 0 yields "." and loads the first child, 1 yields "..", and each later call yields the
  // next sibling until the list ends; d_name points into the entry's own name string.
  if (index == 0) {
    handle->dirent = vfs_dirent{dir.ino, "."};
    handle->next_child = dir.first_child;
  } else if (index == 1) {
    handle->dirent = vfs_dirent{dir.parent->ino, ".."};
  } else {
    const ArchiveEntry *child = handle->next_child;
    if (!child) return nullptr;
    handle->dirent = vfs_dirent{child->ino, child->name.c_str()};
    handle->next_child = child->next_sibling;
  }
  ++handle->position;
  return &handle->dirent;
}

int mc_closedir(int number) {
  Handle *handle = handle_of(number, true);
  if (!handle) return -1;
  *handle = Handle();
  return 0;
}

ArchiveEntry *vfs_find(const char *path, Archive **archive) { return lookup(path, true, archive); }

int mc_stat(const char *path, struct stat *buf) { return stat_path(path, buf, true); }

int mc_lstat(const char *path, struct stat *buf) { return stat_path(path, buf, false); }

int mc_open(const char *path, int flags) {
  // Any write access mode, or O_CREAT, O_TRUNC or O_APPEND even with O_RDONLY, fails before the
  // archive is looked at.
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND))) {
    errno = EROFS;
    return -1;
  }
  Archive *archive = nullptr;
  ArchiveEntry *entry = lookup(path, true, &archive);
  if (!entry) return -1;
  if (entry->is_dir()) {
    errno = EISDIR;
    return -1;
  }
  return allocate_handle(archive, entry, false);
}

ssize_t mc_read(int number, void *buffer, size_t count) {
  Handle *handle = handle_of(number, false);
  if (!handle) return -1;
  const ArchiveEntry &entry = *handle->entry;
  const int64_t left = entry.size - handle->position;
  if (left <= 0 || count == 0) return 0;
  // The request is capped by the bytes left in the member and by SSIZE_MAX, e.g. size 100,
  // position 60, count 4096 gives 40.
  const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(std::min<size_t>(count, SSIZE_MAX))));
  const ssize_t got = handle->archive->source->read_at(entry.data_offset + handle->position, buffer, want);
  if (got <= 0) {
    // The archive ended before the member did: it changed since it was read.
    errno = got == 0 ? EIO : errno;
    return -1;
  }
  handle->position += got;
  return got;
}

int mc_close(int number) {
  Handle *handle = handle_of(number, false);
  if (!handle) return -1;
  *handle = Handle();
  return 0;
}
