// The archive cache and the entry tree of each archive.
//
// Every archive read through the layer is kept, keyed by its canonical path,
// until vfs_shut. Its members form a tree: each directory holds its children
// in archive order (readers see "." and ".." before them). Links are kept as
// text and resolved only inside the tree; nothing outside the archive is
// ever looked at.
//
// The entries of an archive live in one store owned by the archive and only
// point at each other, so that building, walking and freeing the tree never
// recurse once per level. Member paths are kept only up to kVfsMaxPath
// characters (nothing deeper could ever be written), so an entry costs a
// bounded amount and a member at most one entry per kept component.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ArchiveSource;

enum class LinkKind : uint8_t { kNone, kSymbolic, kHard };

struct ArchiveEntry {
  std::string name;                  // one path component; "" for the root
  ArchiveEntry *parent = nullptr;    // the root is its own parent
  ArchiveEntry *first_child = nullptr, *last_child = nullptr;  // archive order
  ArchiveEntry *next_sibling = nullptr;
  mode_t mode = 0;                   // file type and permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t rdev = 0;
  int64_t size = 0;
  int64_t mtime = 0, atime = 0, ctime = 0;
  int64_t data_offset = 0;           // where the member's data starts; for a
                                     // directory made for a path through it,
                                     // where that member's data starts
  std::string link_target;           // as stored in the archive
  ino_t ino = 0;                     // unique within the archive, from 1 up
  LinkKind link = LinkKind::kNone;
  bool from_header = false;          // a member of its own, not only a folder on a path

  bool is_dir() const { return link == LinkKind::kNone && S_ISDIR(mode); }
};

struct Archive {
  std::string path;  // canonical
  dev_t id = 0;      // st_dev of its entries
  std::unique_ptr<ArchiveSource> source;
  ArchiveEntry root;
  ino_t next_ino = 1;
  int left_out = 0;  // members skipped while reading, each told on standard error

  Archive();
  ~Archive();
  Archive(const Archive &) = delete;
  Archive &operator=(const Archive &) = delete;

  // The entry for the member path (components separated by '/', none of
  // them empty, "." or ".."), with its missing directories created, each
  // marked with data_offset; an existing entry is returned as it is, for
  // the new member to overwrite. A file or link on the way becomes a
  // directory, as it would on disk.
  ArchiveEntry *make_entry(std::string_view member_path, int64_t data_offset);
  // Makes entry, which a new member turns into a file or link, childless:
  // what was below it is no longer in the tree.
  void drop_children(ArchiveEntry &entry);
  ArchiveEntry *child(const ArchiveEntry &dir, std::string_view name) const;

 private:
  struct ChildKey {
    const ArchiveEntry *parent;
    std::string_view name;  // the child's own name, or the one looked for
    bool operator==(const ChildKey &other) const { return parent == other.parent && name == other.name; }
  };
  struct ChildKeyHash {
    size_t operator()(const ChildKey &key) const;
  };
  ArchiveEntry *add_child(ArchiveEntry &dir, std::string_view name, int64_t data_offset);

  // Entries are made in blocks and never move, so names and pointers into
  // them stay valid until the archive goes.
  static constexpr size_t kBlock = 256;
  std::vector<std::unique_ptr<ArchiveEntry[]>> blocks_;
  size_t used_in_block_ = kBlock;
  std::unordered_map<ChildKey, ArchiveEntry *, ChildKeyHash> children_;
};

// Resolution of a path inside an archive. Links met on the way are followed
// inside the tree, at most 40 of them. On failure errno tells why: ENOENT
// (no such member, or a link to a missing one), ENOTDIR, ELOOP (too many
// links: a chain that comes back), EXDEV (a link whose target is absolute
// or climbs out of the archive's root).
ArchiveEntry *resolve_in_archive(Archive &archive, const std::string &inner, bool follow_last);

// What the link entry finally leads to (never a link itself); null with
// errno as above.
ArchiveEntry *resolve_link(Archive &archive, const ArchiveEntry &link);

// The cache.
Archive *find_cached_archive(const std::string &canonical);
Archive *cache_archive(std::unique_ptr<Archive> archive);
void clear_archive_cache();
