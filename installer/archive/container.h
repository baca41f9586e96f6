// The archive cache and the entry tree of each archive.
//
// Every archive read through the layer is kept, keyed by its canonical path,
// until vfs_shut. Its members form a tree: each directory holds its children
// in archive order (readers see "." and ".." before them). Links are kept as
// text and resolved only inside the tree; nothing outside the archive is
// ever looked at.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ArchiveSource;

enum class LinkKind { kNone, kSymbolic, kHard };

struct ArchiveEntry {
  std::string name;                  // one path component; "" for the root
  ArchiveEntry *parent = nullptr;    // the root is its own parent
  mode_t mode = 0;                   // file type and permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t rdev = 0;
  int64_t size = 0;
  int64_t mtime = 0, atime = 0, ctime = 0;
  int64_t data_offset = 0;           // where the member's data starts
  LinkKind link = LinkKind::kNone;
  std::string link_target;           // as stored in the archive
  ino_t ino = 0;                     // unique within the archive
  std::vector<std::unique_ptr<ArchiveEntry>> children;      // archive order
  std::unordered_map<std::string, ArchiveEntry *> by_name;  // the same, by name

  bool is_dir() const { return link == LinkKind::kNone && S_ISDIR(mode); }
  ArchiveEntry *child(const std::string &child_name) const;
};

struct Archive {
  std::string path;  // canonical
  dev_t id = 0;      // st_dev of its entries
  std::unique_ptr<ArchiveSource> source;
  ArchiveEntry root;
  ino_t next_ino = 1;

  Archive();
  ~Archive();
  // The entry for the member path (components separated by '/'), with its
  // missing directories created; an existing entry is returned as it is,
  // for the new member to overwrite. A file or link on the way becomes a
  // directory, as it would on disk.
  ArchiveEntry *make_entry(const std::string &member_path);
};

// Resolution of a path inside an archive. Links met on the way are followed
// inside the tree, at most 40 of them. On failure errno tells why: ENOENT
// (no such member, or a link to a missing one), ENOTDIR, ELOOP (too many
// links: a chain that comes back), EXDEV (a link whose target is absolute
// or climbs out of the archive's root).
ArchiveEntry *resolve_in_archive(Archive &archive, const std::string &inner, bool follow_last);

// The cache.
Archive *find_cached_archive(const std::string &canonical);
Archive *cache_archive(std::unique_ptr<Archive> archive);
void clear_archive_cache();
