#include "installer/archive/container.h"

#include <sys/stat.h>

#include <cerrno>

#include "installer/archive/tar.h"

namespace {

constexpr int kMaxLinkHops = 40;

std::vector<std::unique_ptr<Archive>> g_archives;
dev_t g_next_archive_id = 1;

// Splits "a/b/c" into its non-empty components.
std::vector<std::string> components(const std::string &path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

void reset_as_directory(ArchiveEntry &entry) {
  entry.mode = S_IFDIR | 0755;
  entry.link = LinkKind::kNone;
  entry.link_target.clear();
  entry.size = 0;
}

ArchiveEntry *add_child(Archive &archive, ArchiveEntry &dir, const std::string &name) {
  auto entry = std::make_unique<ArchiveEntry>();
  entry->name = name;
  entry->parent = &dir;
  entry->ino = archive.next_ino++;
  reset_as_directory(*entry);
  ArchiveEntry *raw = entry.get();
  dir.children.push_back(std::move(entry));
  dir.by_name[name] = raw;
  return raw;
}

ArchiveEntry *walk(Archive &archive, ArchiveEntry *dir, const std::vector<std::string> &parts,
                   bool follow_last, int &hops);

// The entry a link leads to; its target is read relative to the link's
// directory (symbolic) or to the archive's root (hard).
ArchiveEntry *follow_link(Archive &archive, const ArchiveEntry &link, int &hops) {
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
  ArchiveEntry *start = link.link == LinkKind::kHard ? &archive.root : link.parent;
  return walk(archive, start, components(link.link_target), true, hops);
}

ArchiveEntry *walk(Archive &archive, ArchiveEntry *dir, const std::vector<std::string> &parts,
                   bool follow_last, int &hops) {
  ArchiveEntry *at = dir;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string &part = parts[i];
    const bool last = i + 1 == parts.size();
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
    ArchiveEntry *next = at->child(part);
    if (!next) {
      errno = ENOENT;
      return nullptr;
    }
    while (next->link != LinkKind::kNone && (!last || follow_last)) {
      next = follow_link(archive, *next, hops);
      if (!next) return nullptr;
    }
    at = next;
  }
  return at;
}

}  // namespace

ArchiveEntry *ArchiveEntry::child(const std::string &child_name) const {
  auto found = by_name.find(child_name);
  return found == by_name.end() ? nullptr : found->second;
}

Archive::Archive() {
  root.parent = &root;
  reset_as_directory(root);
}

Archive::~Archive() = default;

ArchiveEntry *Archive::make_entry(const std::string &member_path) {
  ArchiveEntry *at = &root;
  for (const std::string &part : components(member_path)) {
    if (at->link != LinkKind::kNone || !S_ISDIR(at->mode)) {
      // A later member puts something below what was a file or a link: the
      // path becomes a directory, as it would on disk.
      reset_as_directory(*at);
    }
    ArchiveEntry *next = at->child(part);
    at = next ? next : add_child(*this, *at, part);
  }
  return at;
}

ArchiveEntry *resolve_in_archive(Archive &archive, const std::string &inner, bool follow_last) {
  int hops = 0;
  return walk(archive, &archive.root, components(inner), follow_last, hops);
}

Archive *find_cached_archive(const std::string &canonical) {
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
