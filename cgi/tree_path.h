// Keeping requests inside the document tree. The server maps PATH_INFO
// through its aliases into PATH_TRANSLATED, so a request can name the CGI
// folder, or climb out of the tree with "..", and a program would open that
// file as if it were a document. A path is only opened when, taken apart
// lexically, it lies under the tree's root. Links inside the tree are not
// resolved: they are the site's own and are followed as before; but a ".."
// right after a link is refused, since the system climbs from where the
// link leads, not from where it lies (a link to "." would otherwise let
// "link/link/../../.." walk out of a tree that the lexical check sees it
// inside). Header-only,
// so that the picture program, which links none of the CGI library, can use
// it too.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The path with "." components and doubled slashes taken out and every ".."
// taking away the component before it ("/.." stays "/"; a relative path keeps
// the ".." it cannot resolve). An absolute path stays absolute: "/" when
// nothing is left.
inline std::string RvNormalisePath(const char *path) {
  const bool absolute = path[0] == '/';
  std::vector<std::string> parts;
  for (const char *p = path; *p != '\0';) {
    const char *end = std::strchr(p, '/');
    if (end == nullptr) end = p + std::strlen(p);
    const std::string part(p, static_cast<std::size_t>(end - p));
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    p = *end == '/' ? end + 1 : end;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// True when some ".." of path follows a component that is a symbolic link.
inline bool RvClimbsOutOfLink(const char *path) {
  for (const char *p = std::strstr(path, ".."); p != nullptr; p = std::strstr(p + 2, "..")) {
    const bool starts = p == path || p[-1] == '/';
    const bool ends = p[2] == '\0' || p[2] == '/';
    if (!starts || !ends || p == path) continue;
    // The path as the system walks it up to the component before "..".
    std::string before(path, static_cast<std::size_t>(p - path));
    while (before.size() > 1 && before.back() == '/') before.pop_back();
    struct stat st;
    if (lstat(before.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// True when path, normalised, is root or lies below it: the match must end
// on a component boundary, so "/www2" is not inside "/www". Nothing is inside
// an empty or missing root.
inline bool RvPathInside(const char *path, const char *root) {
  if (path == nullptr || root == nullptr || path[0] == '\0' || root[0] == '\0') return false;
  const std::string p = RvNormalisePath(path);
  const std::string r = RvNormalisePath(root);
  if (r.empty() || p.compare(0, r.size(), r) != 0) return false;
  if (p.size() != r.size() && r.back() != '/' && p[r.size()] != '/') return false;
  return !RvClimbsOutOfLink(path);
}

// True when a component of path below root, after normalisation, begins
// with a dot (".htpasswd", ".git/config"): what the server itself protects
// is refused by the programs too. A root that lies under a dot folder is
// fine; path is expected inside root.
inline bool RvHasDotComponent(const char *path, const char *root) {
  const std::string p = RvNormalisePath(path);
  const std::string r = RvNormalisePath(root);
  if (p.size() <= r.size()) return false;
  for (std::size_t i = r.size(); i < p.size(); ++i)
    if (p[i] == '.' && p[i - 1] == '/') return true;
  return false;
}

// A name as an entry of a folder: hidden from listings and copies when it
// begins with a dot.
inline bool RvIsDotName(const char *name) { return name != nullptr && name[0] == '.'; }

// path when it lies inside root and names nothing hidden, else null: the
// programs answer a null path as they answer a missing file.
inline const char *RvPathInTree(const char *path, const char *root) {
  return RvPathInside(path, root) && !RvHasDotComponent(path, root) ? path : nullptr;
}

// The root of the document tree for the programs that read the style file:
// its DOCUMENT_ROOT, or, when the style file names none, the one the server
// passes in the environment. Null when neither is there, and then no path
// is inside.
inline const char *RvDocumentTree(const char *style_root) {
  if (style_root != nullptr && style_root[0] != '\0') return style_root;
  return std::getenv("DOCUMENT_ROOT");
}
