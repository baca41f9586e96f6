// The document-tree check on a request path: the input is a root, a NUL
// byte and a path. A path let through lies, with its "." and ".." components
// taken out, at or under the root, with no component below the root that
// begins with a dot, and taking those out twice changes nothing.
#include <cstdint>
#include <string>

#include "cgi/tree_path.h"
#include "fuzz/scratch.h"

namespace {

bool has_parent_component(const std::string &path) {
  return path == ".." || path.compare(0, 3, "../") == 0 || path.find("/../") != std::string::npos ||
         (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  std::size_t split = input.find('\0');
  if (split == std::string::npos) return 0;
  std::string root = input.substr(0, split);
  std::string path = input.substr(split + 1);
  path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));

  std::string normal = RvNormalisePath(path.c_str());
  Expect(RvNormalisePath(normal.c_str()) == normal, "normalising twice changes the path");
  if (RvPathInTree(path.c_str(), root.c_str()) == nullptr || root[0] != '/') return 0;
  std::string tree = RvNormalisePath(root.c_str());
  Expect(normal[0] == '/' && !has_parent_component(normal), "a path let through climbs out");
  Expect(tree == "/" || normal == tree || normal.compare(0, tree.size() + 1, tree + "/") == 0,
         "a path let through lies outside the root");
  const std::string below = normal.substr(tree.size());
  Expect(below.find("/.") == std::string::npos && (tree != "/" || normal.compare(0, 2, "/.") != 0),
         "a path let through names a hidden file");
  return 0;
}
