#include "exporter/static_links.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cgi/tree_path.h"
#include "lister/link_text.h"
#include "exporter/export_icons.h"
#include "lister/lister.h"

namespace {

constexpr const char *kConverted[] = {".bmp", ".pcx"};
constexpr const char *kCopied[] = {".gif", ".jpeg", ".jpg"};
// How much of a file is read to tell text from binary data.
constexpr std::size_t kSniffBytes = 4096;

// A file is text when its first bytes hold no NUL.
bool looks_like_text(const char *path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // cannot be read: reported when it is exported
  char buf[kSniffBytes];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  return n <= 0 || memchr(buf, '\0', static_cast<std::size_t>(n)) == nullptr;
}

std::vector<std::string> split(const std::string &path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where a link to a folder inside the tree leads: the folder's own listing
// (the export walks a folder through its own path only). "" for anything
// else.
std::string linked_folder_listing(const char *file, const std::string &root) {
  struct stat status;
  if (file == nullptr || lstat(file, &status) != 0 || !S_ISLNK(status.st_mode)) return "";
  std::unique_ptr<char, decltype(&free)> real(realpath(file, nullptr), &free);
  if (!real || !RvPathInside(real.get(), root.c_str()) || stat(real.get(), &status) != 0 ||
      !S_ISDIR(status.st_mode))
    return "";
  std::string path = root == "/" ? std::string(real.get()) : std::string(real.get()).substr(root.size());
  if (path.empty() || path.back() != '/') path += '/';
  std::vector<char> encoded(RvHrefSize(path.size()));
  if (RvEncodeUrlPath(path.c_str(), encoded.data(), encoded.size()) < 0) return "";
  return std::string(encoded.data()) + "index.html";
}

}  // namespace

bool RvHasExtension(const char *name, const char *const *extensions, std::size_t count) {
  const char *dot = strrchr(name, '.');
  if (dot == nullptr) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (strcasecmp(dot, extensions[i]) == 0) return true;
  return false;
}

RvExportAs RvExportKind(const char *name, const char *path, bool in_picture_folder) {
  if (IsJdxFile(name)) return RvExportAs::kDocumentPage;
  if (RvHasExtension(name, kConverted, std::size(kConverted))) return RvExportAs::kGif;
  if (RvHasExtension(name, kCopied, std::size(kCopied))) return RvExportAs::kCopy;
  // Documents link to the pictures of the picture folder by name, whatever
  // the name's ending: they are sent as GIF, as nph-image sends them.
  if (in_picture_folder) return RvExportAs::kGif;
  return looks_like_text(path) ? RvExportAs::kTextPage : RvExportAs::kCopy;
}

std::string RvExportedName(RvExportAs kind, const std::string &name) {
  switch (kind) {
    case RvExportAs::kDocumentPage:
    case RvExportAs::kTextPage: return name + ".html";
    case RvExportAs::kGif: return name + ".gif";
    case RvExportAs::kCopy: return name;
  }
  return name;
}

std::string RvExportedPictureName(const std::string &name) {
  return RvHasExtension(name.c_str(), kCopied, std::size(kCopied)) ? name : name + ".gif";
}

std::string RvUnescapeLinkText(const std::string &text) {
  static const struct {
    const char *reference;
    char byte;
  } kReferences[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 3;
      continue;
    }
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto &r : kReferences) {
        std::size_t n = strlen(r.reference);
        if (text.compare(i, n, r.reference) == 0) {
          out += r.byte;
          i += n;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string RvStaticLinks::Relative(const std::string &target) const {
  const std::vector<std::string> here = split(folder_);
  const std::vector<std::string> there = split(target);
  // Common folders: every part of the target but its last is a folder.
  std::size_t common = 0;
  while (common < here.size() && common + 1 < there.size() && RvUnescapeLinkText(there[common]) == here[common])
    ++common;
  std::string link;
  for (std::size_t i = common; i < here.size(); ++i) link += "../";
  for (std::size_t i = common; i < there.size(); ++i) {
    if (i > common) link += '/';
    link += there[i];
  }
  // A first part with a colon would read as a URL scheme.
  const std::size_t first_end = link.find('/');
  if (link.substr(0, first_end).find(':') != std::string::npos) link = "./" + link;
  return link;
}

int RvStaticLinks::Href(RvLinkKind kind, const char *dir, const char *name, const char *, const char *file,
                        char *dest, std::size_t size) const {
  if (size > 0) dest[0] = '\0';
  if (kind == RvLinkKind::kDeletion) return -1;  // nothing is deleted from a static copy
  const std::string escaped_name = name;
  const std::string raw_name = RvUnescapeLinkText(escaped_name);
  const std::string raw_dir = RvUnescapeLinkText(dir);
  const bool in_picture_folder = !picture_folder_.empty() && raw_dir == "/" + picture_folder_ + "/";
  std::string target = std::string(dir) + escaped_name;
  struct stat status;
  // A link in the tree is listed as a folder; one that leads to a file is
  // exported as that file.
  const bool is_file = file != nullptr && stat(file, &status) == 0 && S_ISREG(status.st_mode);
  switch (kind) {
    case RvLinkKind::kFolder:
      if (is_file) {
        target = RvExportedName(RvExportKind(raw_name.c_str(), file, in_picture_folder), target);
      } else if (const std::string listing = linked_folder_listing(file, source_root_); !listing.empty()) {
        target = listing;
      } else {
        target += "/index.html";
      }
      break;
    case RvLinkKind::kDocument: target += ".html"; break;
    case RvLinkKind::kPicture:
    case RvLinkKind::kFile:
      if (is_file)
        target = RvExportedName(RvExportKind(raw_name.c_str(), file, in_picture_folder), target);
      else if (kind == RvLinkKind::kPicture)
        target = RvExportedPictureName(target);
      else
        target += ".html";
      break;
    case RvLinkKind::kDeletion: return -1;
  }
  const std::string link = Relative(target);
  if (link.size() >= size) return -1;
  memcpy(dest, link.c_str(), link.size() + 1);
  return static_cast<int>(link.size());
}

int RvStaticLinks::Icon(const char *name, char *dest, std::size_t size) const {
  if (size > 0) dest[0] = '\0';
  const std::string link = Relative(std::string("/") + kIconFolder + "/" + name);
  if (link.size() >= size) return -1;
  memcpy(dest, link.c_str(), link.size() + 1);
  return static_cast<int>(link.size());
}
