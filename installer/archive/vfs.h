// The virtual file layer: directory and file calls that look into tar
// archives. A path "tar:" + archive path + "/" + member path names a member;
// "tar:" + archive path names the archive's root directory. The archive path
// is found by its suffix (.tar, .tgz, .tar.gz, .taz, .tpz, .tar.z, .tar.Z);
// a path without one names nothing. Archives are read once and kept until
// vfs_shut. Nothing here writes: opening for writing fails with EROFS.
//
// Handles of open files and directories come from one table of 100,
// numbered from 3; running out ends the process with status 1.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

constexpr int kVfsHandles = 100;
constexpr int kVfsFirstHandle = 3;

struct vfs_dirent {
  ino_t d_ino;
  const char *d_name;  // NUL-terminated, valid until the directory is closed
};

void vfs_init();
void vfs_shut();

int mc_opendir(const char *path);  // a handle, or -1 with errno
const vfs_dirent *mc_readdir(int handle);  // ".", "..", then the members; null at the end
int mc_closedir(int handle);

// Links are followed inside the archive; errno EXDEV when one leads out of
// it (absolute target, or above its root), ELOOP for a chain that comes
// back, ENOENT when its target is not in the archive.
int mc_stat(const char *path, struct stat *buf);
// As mc_stat, but a last component that is a link, symbolic or hard, is
// described itself (S_IFLNK).
int mc_lstat(const char *path, struct stat *buf);

int mc_open(const char *path, int flags);  // EISDIR for directories, EROFS for writing
ssize_t mc_read(int handle, void *buffer, size_t count);
int mc_close(int handle);

// For the copy out: the archive of a "tar:" path and the entry it names,
// links followed as by mc_stat; null with errno set.
struct Archive;
struct ArchiveEntry;
ArchiveEntry *vfs_find(const char *path, Archive **archive);
