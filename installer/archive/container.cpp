/*
 * Builds and searches the in-memory tree of one archive's members, and keeps every archive that
 * has been read in a process-wide list. Entries are carved from blocks owned by the Archive and
 * linked only by raw pointers. Parent, first and last child, and next sibling keep archive order,
 * while the children_ hash map finds a child by its parent and name. make_entry grows the tree as
 * members are read, and drop_children unhooks a subtree when a member replaces a directory.
 * resolve_in_archive and resolve_link walk the tree, following links only inside it under one
 * shared hop count.
 */
#include "installer/archive/container.h"

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "installer/archive/tar.h"
#include "installer/archive/utilvfs.h"

namespace {

// The limit covers one whole resolution: walk and follow_link share a single counter, so links met
// inside nested targets all add to it.
constexpr int kMaxLinkHops = 40;

// Owns every cached archive; entry and archive pointers handed out point into these objects and
// dangle once clear_archive_cache empties the list.
std::vector<std::unique_ptr<Archive>> g_archives;
// Not reset by clear_archive_cache, so within one run no two archives ever get the same id.
dev_t g_next_archive_id = 1;

// Splits "a/b/c" into its non-empty components.
std::vector<std::string> components(const std::string &path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    const std::string_view part = next_component(path, &start);
    if (!part.empty()) parts.emplace_back(part);
  }
  return parts;
}

void reset_as_directory(ArchiveEntry &entry) {
  entry.mode = S_IFDIR | 0755;
  entry.link = LinkKind::kNone;
  entry.link_target.clear();
  entry.size = 0;
}

ArchiveEntry *walk(Archive &archive, ArchiveEntry *dir, const std::vector<std::string> &parts,
                   bool follow_last, int &hops);

// The entry a link leads to; its target is read relative to the link's
// directory (symbolic) or to the archive's root (hard). Each hop is one
// level of this and of walk, so the depth is bounded by kMaxLinkHops.
ArchiveEntry *follow_link(Archive &archive, const ArchiveEntry &link, int &hops) {
  // A chain that comes back, such as a to b to a, keeps returning here until the 41st follow fails
  // with ELOOP.
  if (++hops > kMaxLinkHops) {
    errno = ELOOP;
    return nullptr;
  }
  if (link.link_target.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  if (link.link_target[0] == '/') {
    errno = EXDEV;
    return nullptr;
  }
  // A symbolic link in dir/x with target y/z looks for dir/y/z; a hard link with the same target
  // looks for y/z from the root.
  ArchiveEntry *start = link.link == LinkKind::kHard ? &archive.root : link.parent;
  return walk(archive, start, components(link.link_target), true, hops);
}

ArchiveEntry *walk(Archive &archive, ArchiveEntry *dir, const std::vector<std::string> &parts,
                   bool follow_last, int &hops) {
  ArchiveEntry *at = dir;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string &part = parts[i];
    const bool last = i + 1 == parts.size();
    // This check comes before "." and "..", so "file/." fails with ENOTDIR rather than returning
    // the file.
    if (!at->is_dir()) {
      errno = ENOTDIR;
      return nullptr;
    }
    if (part == ".") continue;
    if (part == "..") {
      if (at == &archive.root) {
        errno = EXDEV;  // above the archive's root
        return nullptr;
      }
      at = at->parent;
      continue;
    }
    ArchiveEntry *next = archive.child(*at, part);
    if (!next) {
      errno = ENOENT;
      return nullptr;
    }
    // With follow_last false, a link in the last position is returned itself rather than what it
    // leads to.
    while (next->link != LinkKind::kNone && (!last || follow_last)) {
      next = follow_link(archive, *next, hops);
      if (!next) return nullptr;
    }
    at = next;
  }
  return at;
}

}  // namespace

size_t Archive::ChildKeyHash::operator()(const ChildKey &key) const {
  // The parent's pointer hash is multiplied before the XOR, so the same name under different
  // directories does not simply land in the same bucket.
  return std::hash<std::string_view>()(key.name) ^ (std::hash<const void *>()(key.parent) * 0x9E3779B97F4A7C15ULL);
}

Archive::Archive() {
  // The root is its own parent; walk refuses ".." at the root before stepping, so this self-link
  // is never climbed through.
  root.parent = &root;
  reset_as_directory(root);
}

Archive::~Archive() = default;

ArchiveEntry *Archive::child(const ArchiveEntry &dir, std::string_view name) const {
  auto found = children_.find(ChildKey{&dir, name});
  return found == children_.end() ? nullptr : found->second;
}

ArchiveEntry *Archive::add_child(ArchiveEntry &dir, std::string_view name, int64_t data_offset) {
  // used_in_block_ starts at kBlock, so the first call allocates the first block.
  if (used_in_block_ == kBlock) {
    blocks_.push_back(std::make_unique<ArchiveEntry[]>(kBlock));
    used_in_block_ = 0;
  }
  ArchiveEntry *entry = &blocks_.back()[used_in_block_++];
  entry->name.assign(name.data(), name.size());
  entry->parent = &dir;
  entry->ino = next_ino++;
  entry->data_offset = data_offset;
  reset_as_directory(*entry);
  if (dir.last_child) {
    dir.last_child->next_sibling = entry;
  } else {
    dir.first_child = entry;
  }
  dir.last_child = entry;
  // The key's view points at entry->name inside the block, not at the caller's name, so it stays
  // valid after the caller's buffer is gone.
  children_.emplace(ChildKey{&dir, entry->name}, entry);
  return entry;
}

void Archive::drop_children(ArchiveEntry &entry) {
  // Depth first with the sibling links as the only stack: each entry's
  // children are unhooked before the entry itself.
  ArchiveEntry *at = entry.first_child;
  // With children a (holding b) and c: b is unhooked, then a once it has no child left, then c,
  // after which at returns to entry and the loop stops.
  while (at && at != &entry) {
    if (at->first_child) {
      at = at->first_child;
      continue;
    }
    ArchiveEntry *done = at;
    ArchiveEntry *up = done->parent;
    at = done->next_sibling ? done->next_sibling : up;
    // Erased while done->name is still unchanged, since the map's view points into it; the dropped
    // entries themselves stay in their block.
    children_.erase(ChildKey{up, done->name});
    if (up->first_child == done) up->first_child = done->next_sibling;
    if (up->first_child == nullptr) up->last_child = nullptr;
    done->next_sibling = nullptr;
  }
  entry.first_child = entry.last_child = nullptr;
}

ArchiveEntry *Archive::make_entry(std::string_view member_path, int64_t data_offset) {
  ArchiveEntry *at = &root;
  size_t start = 0;
  while (start < member_path.size()) {
    const std::string_view part = next_component(member_path, &start);
    if (part.empty()) continue;
    if (at->link != LinkKind::kNone || !S_ISDIR(at->mode)) {
      // A later member puts something below what was a file or a link: the
      // path becomes a directory, as it would on disk.
      reset_as_directory(*at);
    }
    ArchiveEntry *next = child(*at, part);
    at = next ? next : add_child(*at, part, data_offset);
  }
  return at;
}

ArchiveEntry *resolve_in_archive(Archive &archive, const std::string &inner, bool follow_last) {
  int hops = 0;
  return walk(archive, &archive.root, components(inner), follow_last, hops);
}

ArchiveEntry *resolve_link(Archive &archive, const ArchiveEntry &link) {
  int hops = 0;
  ArchiveEntry *at = follow_link(archive, link, hops);
  while (at && at->link != LinkKind::kNone) at = follow_link(archive, *at, hops);
  return at;
}

Archive *find_cached_archive(const std::string &canonical) {
  // A linear scan that compares the canonical path exactly.
  for (auto &archive : g_archives)
    if (archive->path == canonical) return archive.get();
  return nullptr;
}

Archive *cache_archive(std::unique_ptr<Archive> archive) {
  archive->id = g_next_archive_id++;
  g_archives.push_back(std::move(archive));
  return g_archives.back().get();
}

void clear_archive_cache() { g_archives.clear(); }
