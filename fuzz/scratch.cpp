/*
 * Gives each harness a private scratch folder and the helpers around it. ScratchDir makes the
 * folder on first use and registers its removal at exit. WriteScratchFile builds its path through
 * ScratchDir, so the folder exists before any file is written. EmptyFolder, EmptyTree and
 * FolderNames clear or list a folder between inputs, and Expect stops the run when a check fails.
 */
#include "fuzz/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// FTW_DEPTH hands over a folder's contents before the folder itself, so remove() only ever meets
// folders that are already empty.
int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// Level 0 is dir itself; skipping it empties the tree but keeps the folder.
int remove_below(const char *path, const struct stat *, int, struct FTW *at) {
  return at->level == 0 ? 0 : remove(path);
}

// FTW_PHYS removes a link as a link, never its target.
void remove_scratch() { nftw(ScratchDir().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::string make_scratch() {
  const char *tmp = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills the six X's in place, so pattern
  // becomes the path it made.
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zel-fuzz-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    perror("fuzz: cannot make a scratch folder");
    abort();
  }
  return pattern;
}

struct DirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};

}  // namespace

const std::string &ScratchDir() {
  // Never destroyed, so the removal at exit can still read it.
  static const std::string *dir = [] {
    auto *made = new std::string(make_scratch());
    atexit(remove_scratch);
    return made;
  }();
  return *dir;
}

std::string WriteScratchFile(const char *name, const uint8_t *data, size_t size) {
  std::string path = ScratchDir() + "/" + name;
  // A new file each time: rewriting one from its start makes some file
  // systems flush it on close, a thousand times slower than the harness.
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  Expect(fd >= 0, "cannot open a scratch file");
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at done; a zero or negative return
  // aborts, so the loop cannot spin.
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    Expect(n > 0, "cannot write a scratch file");
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

int EmptyFolder(const std::string &dir) {
  std::unique_ptr<DIR, DirCloser> folder(opendir(dir.c_str()));
  if (!folder) return 0;
  int removed = 0;
  while (const dirent *entry = readdir(folder.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // unlink fails on a subfolder, which stays and is not counted.
    if (unlink((dir + "/" + name).c_str()) == 0) ++removed;
  }
  return removed;
}

void EmptyTree(const std::string &dir) { nftw(dir.c_str(), remove_below, 16, FTW_DEPTH | FTW_PHYS); }

std::vector<std::string> FolderNames(const std::string &dir) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirCloser> folder(opendir(dir.c_str()));
  if (!folder) return names;
  while (const dirent *entry = readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void SilenceStdout() {
  fflush(stdout);
  Expect(freopen("/dev/null", "w", stdout) != nullptr, "cannot send standard output to /dev/null");
}

void Expect(bool holds, const char *what) {
  if (holds) return;
  fprintf(stderr, "fuzz: %s\n", what);
  // abort skips the atexit handlers, so the scratch folder stays behind after a failed check.
  abort();
}
