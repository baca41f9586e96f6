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
#include "exporter/export_out.h"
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
         const std::string &document_extension, RvExportTree *tree)
      : src_(src_real), pictures_(picture_folder), settings_(page_settings), extension_(document_extension),
        tree_(tree) {}

  void Folder(const std::string &real_dir, const std::string &rel, int depth) {
    if (depth > kMaxDepth) {
      problem(rel, "folder lies too deep to be exported");
      return;
    }
    // The entries and their status, read through the folder's descriptor.
    std::vector<std::pair<std::string, struct stat>> names;
    struct stat self;
    if (!read_folder(real_dir, rel, &self, &names)) {
      tree_->unread.push_back(rel);
      return;
    }
    ancestors_.emplace_back(self.st_dev, self.st_ino);
    const std::size_t index = tree_->entries.size();
    // Without a listing a folder's entry names the folder itself.
    tree_->entries.push_back(
        {RvExportEntry::kFolder, rel, real_dir, extension_.empty() ? join(rel, "index.html") : rel + "/", 0});
    // The listing shows, for each entry in the folder's order, its name and
    // kind, and for files their size and date (and a document's summary,
    // which changes with its date); a link's row leads where the link does.
    RvHash listing;
    listing.Add(settings_).Add(std::string("folder"));
    for (const auto &[name, st] : names) {
      const std::string path = real_dir + "/" + name;
      const std::string child = join(rel, name);
      listing.Add(name).Add(static_cast<uint64_t>(st.st_mode & S_IFMT));
      if (S_ISREG(st.st_mode)) listing.Add(static_cast<uint64_t>(st.st_size)).Add(mtime_ns(st));
      if (S_ISLNK(st.st_mode))
        listing.Add(Link(path, child, rel, name));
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

  // The names of a folder and their status; false, reported, when it
  // cannot be listed or an entry's status cannot be read (a folder that
  // may be listed but not entered).
  bool read_folder(const std::string &real_dir, const std::string &rel, struct stat *self,
                   std::vector<std::pair<std::string, struct stat>> *names) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(real_dir.c_str()));
    if (!dir || fstat(dirfd(dir.get()), self) != 0) {
      problem(rel, std::string("folder cannot be read: ") + strerror(errno));
      return false;
    }
    errno = 0;
    while (const dirent *e = readdir(dir.get())) {
      // Hidden names (".htpasswd", ".git") are what the server protects:
      // they are not copied out.
      if (RvIsDotName(e->d_name)) continue;
      struct stat st;
      if (fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        names->emplace_back(e->d_name, st);
      } else if (errno != ENOENT) {  // gone since it was listed: not there
        problem(rel, std::string("folder cannot be entered: ") + strerror(errno));
        return false;
      }
      errno = 0;
    }
    if (errno != 0) {
      problem(rel, std::string("folder cannot be read: ") + strerror(errno));
      return false;
    }
    return true;
  }

  // A link is followed only to what lies inside the tree: the web kit's
  // tree rule, checked on where it really leads. A folder is reached through
  // its own path only: links to folders, however many, are not walked, so
  // the walk stays as large as the tree. Returns where the link leads.
  std::string Link(const std::string &path, const std::string &child, const std::string &rel,
                   const std::string &name) {
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real) {
      problem(child, errno == ENOENT ? std::string("link leads nowhere")
                                     : std::string("link cannot be followed: ") + strerror(errno));
      return "";
    }
    if (!RvPathInside(real.get(), src_.c_str())) {
      problem(child, std::string("link leads out of the tree (to ") + real.get() + "): not followed");
      return real.get();
    }
    struct stat st;
    if (stat(real.get(), &st) != 0) {
      problem(child, std::string("link cannot be followed: ") + strerror(errno));
      return real.get();
    }
    if (S_ISDIR(st.st_mode)) {
      for (const auto &a : ancestors_) {
        if (a.first == st.st_dev && a.second == st.st_ino) {
          problem(child, "link leads back to a folder above it: not followed");
          break;
        }
      }
    } else if (S_ISREG(st.st_mode)) {
      File(real.get(), child, rel, name, st);
    }
    return real.get();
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
    std::string exported = RvExportedName(as, name);
    if (!extension_.empty()) {
      if (kind != RvExportEntry::kDocument) kind = RvExportEntry::kCopy;
      exported = kind == RvExportEntry::kDocument ? name.substr(0, name.rfind('.')) + extension_ : name;
    }
    tree_->entries.push_back({kind, child, path, join(rel, exported), stamp.Value()});
  }

  std::string src_;
  std::string pictures_;
  uint64_t settings_;
  std::string extension_;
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
    if (RvIsExporterName(e.output) || e.output.compare(0, icons.size(), icons) == 0) {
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

RvExportTree RvWalkTree(const std::string &src_real, const std::string &picture_folder, uint64_t page_settings,
                        const std::string &document_extension) {
  RvExportTree tree;
  Walker walker(src_real, picture_folder, page_settings, document_extension, &tree);
  walker.Folder(src_real, "", 0);
  resolve_collisions(&tree);
  return tree;
}
