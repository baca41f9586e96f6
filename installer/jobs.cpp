/*
 * Carries out the installer's work on files that needs no dialog: it names the platform, checks
 * and creates the destination folder, lists the archives to unpack and finds those missing from
 * the medium, writes the web kit's style file, and empties and counts an installed tree. The
 * archive list reads the ins_* selection flags. The uninstall walk reports each path through
 * del_progress when that hook is set. It always returns 1 once the top folder opens, so what it
 * could not remove is learnt afterwards from CountEntries. The walks reach every entry relative to
 * an open directory descriptor and never follow a symbolic link below the top.
 */
#include "installer/jobs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

char DestDirName[kDirNameSize];
SystemData SysData;
// Selection flags read by ArchiveNames: nonzero means that optional archive is unpacked; the first
// font set starts chosen.
int ins_font1 = 1, ins_font2 = 0, ins_sample = 0, ins_manual = 0;
// Null means the uninstall walk reports nothing.
void (*del_progress)(const char* path) = nullptr;

namespace {

constexpr int kPathSize = 512;
constexpr const char* kDefaultStyleFile = "/etc/zelcgi.sty";

}  // namespace

// Four bytes, the tag and its terminating zero; the caller's buffer must hold at least that.
void GetSystemType(char* systemkind) { std::memcpy(systemkind, "SGI", 4); }

// "/usr/jdxx//" becomes "/usr/jdxx/", and "/" becomes "", which IsRootDirectory takes as the root.
void StripOneTrailingSlash(char* name) {
  const size_t n = std::strlen(name);
  if (n > 0 && name[n - 1] == '/') name[n - 1] = '\0';
}

bool DirectoryExists(const char* name) {
  // A name that grants none of the three, or lies under a folder we cannot search, reads as
  // absent.
  return access(name, R_OK) == 0 || access(name, W_OK) == 0 || access(name, X_OK) == 0;
}

bool DirectoryUsable(const char* name) { return access(name, R_OK | W_OK | X_OK) == 0; }

// Only the last component is made, so its parent must already exist; the umask further narrows
// 0755.
int MakeDestination(const char* name) { return mkdir(name, 0755) == 0 ? 1 : 0; }

bool IsRootDirectory(const char* name) {
  // An empty name is what "/" becomes after StripOneTrailingSlash.
  if (name[0] == '\0') return true;
  char resolved[PATH_MAX];
  // realpath resolves links and "..", so "/usr/.." or a link to "/" also matches.
  if (realpath(name, resolved) && std::strcmp(resolved, "/") == 0) return true;
  // The same directory under another name (a bind mount of "/").
  struct stat st, root;
  return stat(name, &st) == 0 && stat("/", &root) == 0 && st.st_dev == root.st_dev && st.st_ino == root.st_ino;
}

namespace {

// Names under the medium's folder; the suite's optional archives only when
// chosen, or all of them with every_choice.
std::vector<std::string> ArchiveNames(CopyJob job, const char* systemkind, bool every_choice) {
  switch (job) {
    case CopyJob::Suite: {
      // The platform archive comes first, then the three fixed ones; with systemkind "SGI" the
      // first is "jdxx/jdxx_SGI.tar".
      std::vector<std::string> names = {"jdxx/jdxx_" + std::string(systemkind) + ".tar", "jdxx/drv.tar",
                                        "jdxx/sys.tar", "jdxx/lib.tar"};
      if (every_choice || ins_font1) names.push_back("jdxx/zelfont1.tar");
      if (every_choice || ins_font2) names.push_back("jdxx/zelfont2.tar");
      if (every_choice || ins_manual) names.push_back("jdxx/manual.tar");
      if (every_choice || ins_sample) names.push_back("jdxx/samples.tar");
      return names;
    }
    case CopyJob::Cgi: return {"cgi/cgi_" + std::string(systemkind) + ".tar"};
    case CopyJob::Samples: return {"cgi/cgi_sample.tar"};
  }
  // Reached only for a value outside the three enumerators.
  return {};
}

bool IsReadableFile(const std::string& path) {
  struct stat st;
  // A directory or unreadable file under an archive's name counts as missing.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::vector<std::string> ArchivesFor(CopyJob job, const std::string& cwd, const char* systemkind) {
  std::vector<std::string> paths;
  // Honours the current selection; with cwd "/cdrom" the second path is "/cdrom/jdxx/drv.tar".
  for (const std::string& name : ArchiveNames(job, systemkind, false)) paths.push_back(cwd + "/" + name);
  return paths;
}

std::string MediumFolder() {
  std::vector<char> cwd(PATH_MAX);
  // getcwd fails when the name does not fit PATH_MAX or cannot be reached; "." then still resolves
  // relative paths from the same folder.
  return getcwd(cwd.data(), cwd.size()) ? std::string(cwd.data()) : std::string(".");
}

std::vector<std::string> MissingArchives(bool web_kit, const std::string& cwd, const char* systemkind) {
  std::vector<std::string> names;
  if (web_kit) {
    names = ArchiveNames(CopyJob::Cgi, systemkind, true);
    // Samples yields a single name, so front() takes all of it.
    names.push_back(ArchiveNames(CopyJob::Samples, systemkind, true).front());
  } else {
    // every_choice is set because the check runs before the selection dialog, so every optional
    // archive must be present whatever is later chosen.
    names = ArchiveNames(CopyJob::Suite, systemkind, true);
  }
  std::vector<std::string> missing;
  for (const std::string& name : names)
    if (!IsReadableFile(cwd + "/" + name)) missing.push_back(name);
  return missing;
}

const char* StyleFilePath() {
  const char* path = std::getenv("ZELCGI_STY");
  // An empty ZELCGI_STY is treated as unset.
  return path && *path ? path : kDefaultStyleFile;
}

std::string StyleFileText(const char* samples_dir) {
  const std::string d = samples_dir;
  // Only DOCUMENT_ROOT and HEADER depend on samples_dir: for "/var/www", HEADER becomes
  // "/var/www/jdxdoc/header.zel".
  return "[ CGI STYLE ]\n"
         ";; document directory\n"
         "DOCUMENT_ROOT = " + d + "\n"
         ";; cgi path\n"
         "CGI_PATH = /cgi-bin\n"
         ";; temperary image directory\n"
         "IMAGE_PATH = /jdx_images\n"
         ";; background image\n"
         "BACKGROUND = /jdxdoc/WHPINE.JPG\n"
         ";; background color\n"
         "#BGCOLOR = #ffffff\n"
         "#TEXT = #e6e8fa\n"
         "#LINK = #FFFF00\n"
         "#VLINK = #FFFF00\n"
         "#ALINK= #FFFF00\n"
         "HEADER = " + d + "/jdxdoc/header.zel\n"
         "#FOOTER = \n"
         "#UPLOAD_PATH = \n"
         "#UPLOAD_HEADER = \n"
         "#UPLOAD_FOOTER = \n";
}

int write_style_dat(const char* samples_dir) {
  const std::string target = StyleFilePath();
  // The temporary name sits in the target's folder, so the final rename stays within one file
  // system and swaps the file in one step.
  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return -1;
  // mkstemp makes the file 0600; the style file is readable by the web
  // server: 0666 less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  const std::string text = StyleFileText(samples_dir);
  // A short write counts as failure; there is no retry.
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // On the disk before it takes the old file's place.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  // The rename happens only when write, fsync and close all succeeded; otherwise the temporary
  // file goes and the old style file stays as it was.
  if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return -1;
  }
  return 0;
}

namespace {

// Empties the directory open as fd, whose path (for the progress lines) is
// dir. Everything is reached relative to descriptors and nothing through a
// link, so a directory swapped for a link while the walk goes on leads
// nowhere outside.
int EmptyDirectory(int fd, const char* dir) {
  // fdopendir takes over fd, and closedir closes it; when fdopendir fails, fd is still ours and is
  // closed by hand.
  std::unique_ptr<DIR, int (*)(DIR*)> handle(fdopendir(fd), closedir);
  if (!handle) {
    close(fd);
    return -2;
  }
  while (const dirent* entry = readdir(handle.get())) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    char path[kPathSize];
    // The joined path serves only the progress line and the recursion's own lines; removal uses
    // the name relative to the descriptor. A name too long for it is skipped whole, not deleted.
    if (std::snprintf(path, sizeof path, "%s/%s", dir, name) >= static_cast<int>(sizeof path)) {
      std::fprintf(stderr, "installer: path too long, left in place: %s/%s\n", dir, name);
      continue;
    }
    struct stat st;
    // With AT_SYMLINK_NOFOLLOW a link to a folder reads as a link and is unlinked, not walked. An
    // entry whose stat fails also takes the unlink branch.
    if (fstatat(dirfd(handle.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      // A folder that cannot be opened is left whole; the others are
      // still emptied, and what is left is counted afterwards.
      const int child = openat(dirfd(handle.get()), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The child descriptor passes to the recursive call. The recursion returns 1 whenever it
      // could open the folder, so rmdir is always tried; it fails and leaves the folder if
      // anything remained inside.
      if (child >= 0 && EmptyDirectory(child, path) == 1) unlinkat(dirfd(handle.get()), name, AT_REMOVEDIR);
    } else {
      unlinkat(dirfd(handle.get()), name, 0);
    }
    // Reported whether or not the removal worked.
    if (del_progress) del_progress(path);
  }
  // Entries left in place do not change the result; CountEntries tells the caller what remains.
  return 1;
}

}  // namespace

int DeleteTree(const char* dir) {
  // The folder itself stays; only what is inside it goes.
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -2;
  return EmptyDirectory(fd, dir);
}

namespace {

// Counts each entry once, plus everything under each folder it can open: a file a and a folder b
// holding c give 3. A folder that cannot be opened still adds its own 1 from the increment before
// the open.
long CountUnder(int fd) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(fdopendir(fd), closedir);
  if (!handle) {
    close(fd);
    return 0;
  }
  long count = 0;
  while (const dirent* entry = readdir(handle.get())) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    ++count;
    struct stat st;
    if (fstatat(dirfd(handle.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    const int child = openat(dirfd(handle.get()), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The child descriptor passes to the recursive call, which closes it.
    if (child >= 0) count += CountUnder(child);
  }
  return count;
}

}  // namespace

long CountEntries(const char* dir) {
  // With O_NOFOLLOW, a top name that is a symbolic link counts 0.
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? 0 : CountUnder(fd);
}
