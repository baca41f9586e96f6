// The archive layer on one archive: every directory is listed, every member
// examined and every file read to its end through the "tar:" calls, as the
// installer's copy does. Reads never return more than asked, a listed name
// is never empty or a path, and the walk ends.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "fuzz/scratch.h"
#include "installer/archive/vfs.h"

namespace {

// Deep enough for any real archive, shallow enough for the handle table.
constexpr int kMaxDepth = 40;
constexpr int kMaxEntries = 20000;

int entries;

void ReadWhole(const std::string &path) {
  const int handle = mc_open(path.c_str(), 0);
  if (handle < 0) return;
  char buffer[4096];
  for (ssize_t got; (got = mc_read(handle, buffer, sizeof buffer)) > 0;)
    Expect(static_cast<size_t>(got) <= sizeof buffer, "a read returned more than asked");
  mc_close(handle);
}

void Walk(const std::string &dir, int depth, std::set<std::pair<dev_t, ino_t>> &seen) {
  const int handle = mc_opendir(dir.c_str());
  if (handle < 0) return;
  while (const vfs_dirent *entry = mc_readdir(handle)) {
    const char *name = entry->d_name;
    Expect(name[0] != '\0' && std::strchr(name, '/') == nullptr, "a listed name is empty or a path");
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (++entries > kMaxEntries) break;
    const std::string path = dir + "/" + name;
    struct stat st;
    mc_lstat(path.c_str(), &st);
    if (mc_stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Links may lead back up: each directory is walked once.
      if (depth < kMaxDepth && seen.insert({st.st_dev, st.st_ino}).second) Walk(path, depth + 1, seen);
    } else {
      ReadWhole(path);
    }
  }
  mc_closedir(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string archive = "tar:" + WriteScratchFile("a.tar", data, size);
  // The layer keeps archives by path: a fresh start for every input.
  vfs_init();
  entries = 0;
  std::set<std::pair<dev_t, ino_t>> seen;
  Walk(archive, 0, seen);
  vfs_shut();
  return 0;
}
