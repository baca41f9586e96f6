// The archive layer on one archive: every directory is listed, every member
// examined and every file read to its end through the "tar:" calls; then
// the archive is extracted as the installer's copy jobs do it. Reads never
// return more than asked, a listed name is never empty or a path, the walk
// ends, the extraction's result is one of its three and agrees with what it
// tells, and nothing is written beside the destination.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/scratch.h"
#include "installer/archive/vfs.h"
#include "installer/archive/vfscopy.h"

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

void Extract(const std::string &archive) {
  const std::string out = ScratchDir() + "/out";
  mkdir(out.c_str(), 0700);
  const int status = tar_files(archive.c_str(), out.c_str());
  Expect(status == 0 || status == 1 || status == -2, "tar_files gave a result of its own");
  Expect(status != 1 || tar_files_left_out() > 0, "status 1 without members left out");
  Expect(status != 0 || tar_files_left_out() == 0, "status 0 with members left out");
  Expect((status == 0) == (tar_files_fault()[0] == '\0'), "a fault told with status 0, or none without");
  Expect(FolderNames(ScratchDir()) == std::vector<std::string>{"a.tar", "out"},
         "something was written beside the destination");
  EmptyTree(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SilenceStdout();  // the copy's "Check Your available filesystem!"
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = WriteScratchFile("a.tar", data, size);
  const std::string archive = "tar:" + path;
  // The layer keeps archives by path: a fresh start for every input.
  vfs_init();
  entries = 0;
  std::set<std::pair<dev_t, ino_t>> seen;
  Walk(archive, 0, seen);
  vfs_shut();
  Extract(path);
  return 0;
}
