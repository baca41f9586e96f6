#include "exporter/export_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "cgi/tree_path.h"
#include "exporter/export_icons.h"
#include "exporter/static_links.h"

RvHash &RvHash::Add(const void *data, std::size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  for (std::size_t i = 0; i < n; ++i) {
    value_ ^= p[i];
    value_ *= 1099511628211ull;
  }
  return *this;
}

namespace {

// Deeper than this a tree is not walked: no path of the lister's fits.
constexpr int kMaxDepth = 128;

struct DirCloser {
  void operator()(DIR *d) const { closedir(d); }
};

uint64_t mtime_ns(const struct stat &st) {
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

class Walker {
 public:
  Walker(const std::string &src_real, const std::string &picture_folder, uint64_t page_settings,
         RvExportTree *tree)
      : src_(src_real), pictures_(picture_folder), settings_(page_settings), tree_(tree) {}

  void Folder(const std::string &real_dir, const std::string &rel, int depth) {
    if (depth > kMaxDepth) {
      problem(rel, "folder lies too deep to be exported");
      return;
    }
    // The entries and their status, read through the folder's descriptor.
    std::vector<std::pair<std::string, struct stat>> names;
    struct stat self;
    {
      std::unique_ptr<DIR, DirCloser> dir(opendir(real_dir.c_str()));
      if (!dir) {
        problem(rel, std::string("folder cannot be read: ") + strerror(errno));
        return;
      }
      if (fstat(dirfd(dir.get()), &self) != 0) return;
      while (const dirent *e = readdir(dir.get())) {
        // Hidden names (".htpasswd", ".git") are what the server protects:
        // they are not copied out.
        if (RvIsDotName(e->d_name)) continue;
        struct stat st;
        if (fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        names.emplace_back(e->d_name, st);
      }
    }
    ancestors_.emplace_back(self.st_dev, self.st_ino);
    const std::size_t index = tree_->entries.size();
    tree_->entries.push_back({RvExportEntry::kFolder, rel, real_dir, join(rel, "index.html"), 0});
    // The listing shows, for each entry in the folder's order, its name and
    // kind, and for files their size and date (and a document's summary,
    // which changes with its date).
    RvHash listing;
    listing.Add(settings_).Add(std::string("folder"));
    for (const auto &[name, st] : names) {
      const std::string path = real_dir + "/" + name;
      const std::string child = join(rel, name);
      listing.Add(name).Add(static_cast<uint64_t>(st.st_mode & S_IFMT));
      if (S_ISREG(st.st_mode)) listing.Add(static_cast<uint64_t>(st.st_size)).Add(mtime_ns(st));
      if (S_ISLNK(st.st_mode))
        Link(path, child, rel, name, depth);
      else if (S_ISDIR(st.st_mode))
        Folder(path, child, depth + 1);
      else if (S_ISREG(st.st_mode))
        File(path, child, rel, name, st);
      // Anything else (a pipe, a device, a socket) has no row in a listing.
    }
    tree_->entries[index].stamp = listing.Value();
    ancestors_.pop_back();
  }

 private:
  static std::string join(const std::string &rel, const std::string &name) {
    return rel.empty() ? name : rel + "/" + name;
  }

  void problem(const std::string &rel, const std::string &why) { tree_->problems.push_back({rel, why}); }

  // A link is followed only to what lies inside the tree: the web kit's
  // tree rule, checked on where it really leads.
  void Link(const std::string &path, const std::string &child, const std::string &rel, const std::string &name,
            int depth) {
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real) {
      problem(child, "link leads nowhere");
      return;
    }
    if (!RvPathInside(real.get(), src_.c_str())) {
      problem(child, std::string("link leads out of the tree (to ") + real.get() + "): not followed");
      return;
    }
    struct stat st;
    if (stat(real.get(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      for (const auto &a : ancestors_) {
        if (a.first == st.st_dev && a.second == st.st_ino) {
          problem(child, "link leads back to a folder above it: not followed");
          return;
        }
      }
      Folder(real.get(), child, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      File(real.get(), child, rel, name, st);
    }
  }

  void File(const std::string &path, const std::string &child, const std::string &rel, const std::string &name,
            const struct stat &st) {
    const RvExportAs as = RvExportKind(name.c_str(), path.c_str(), !pictures_.empty() && rel == pictures_);
    RvExportEntry::Kind kind = RvExportEntry::kCopy;
    bool page = false;
    switch (as) {
      case RvExportAs::kDocumentPage: kind = RvExportEntry::kDocument; page = true; break;
      case RvExportAs::kTextPage: kind = RvExportEntry::kText; page = true; break;
      case RvExportAs::kGif: kind = RvExportEntry::kGif; break;
      case RvExportAs::kCopy: kind = RvExportEntry::kCopy; break;
    }
    RvHash stamp;
    stamp.Add(static_cast<uint64_t>(kind)).Add(mtime_ns(st)).Add(static_cast<uint64_t>(st.st_size));
    stamp.Add(static_cast<uint64_t>(st.st_ino)).Add(static_cast<uint64_t>(st.st_dev));
    if (page) stamp.Add(settings_);
    tree_->entries.push_back({kind, child, path, join(rel, RvExportedName(as, name)), stamp.Value()});
  }

  std::string src_;
  std::string pictures_;
  uint64_t settings_;
  RvExportTree *tree_;
  std::vector<std::pair<dev_t, ino_t>> ancestors_;
};

// Which of two entries keeps an output they share: listings, then pages,
// then pictures, then copies.
int rank(RvExportEntry::Kind kind) {
  switch (kind) {
    case RvExportEntry::kFolder: return 0;
    case RvExportEntry::kDocument: return 1;
    case RvExportEntry::kText: return 2;
    case RvExportEntry::kGif: return 3;
    case RvExportEntry::kCopy: return 4;
  }
  return 5;
}

void resolve_collisions(RvExportTree *tree) {
  std::map<std::string, std::size_t> owner;
  std::vector<bool> dropped(tree->entries.size(), false);
  for (std::size_t i = 0; i < tree->entries.size(); ++i) {
    const RvExportEntry &e = tree->entries[i];
    const std::string icons = std::string(kIconFolder) + "/";
    if (e.output == kStateName || e.output == kWorkName || e.output.compare(0, icons.size(), icons) == 0) {
      dropped[i] = true;
      tree->problems.push_back({e.rel, std::string("its exported name ") + e.output + " is the exporter's own"});
      continue;
    }
    auto found = owner.find(e.output);
    if (found == owner.end()) {
      owner.emplace(e.output, i);
      continue;
    }
    std::size_t keep = found->second, drop = i;
    if (rank(e.kind) < rank(tree->entries[keep].kind)) std::swap(keep, drop);
    dropped[drop] = true;
    found->second = keep;
    tree->problems.push_back({tree->entries[drop].rel, "its exported name " + e.output + " is taken by " +
                                                           (tree->entries[keep].rel.empty() ? std::string("the tree's listing")
                                                                                            : tree->entries[keep].rel)});
  }
  std::vector<RvExportEntry> kept;
  for (std::size_t i = 0; i < tree->entries.size(); ++i)
    if (!dropped[i]) kept.push_back(std::move(tree->entries[i]));
  tree->entries = std::move(kept);
}

}  // namespace

RvExportTree RvWalkTree(const std::string &src_real, const std::string &picture_folder, uint64_t page_settings) {
  RvExportTree tree;
  Walker walker(src_real, picture_folder, page_settings, &tree);
  walker.Folder(src_real, "", 0);
  resolve_collisions(&tree);
  return tree;
}
