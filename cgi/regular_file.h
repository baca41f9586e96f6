// Opening the files a request names. Only regular files are opened: a pipe or
// a device put in place of a document, picture or text file would otherwise
// block the request forever or stream without end. Header-only, so that the
// picture program, which links none of the CGI library, can use it too.
#pragma once
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Returns an open stdio stream for reading, or null when the path cannot be
// opened or is not a regular file.
inline FILE *fopen_regular(const char *path) {
  if (path == nullptr) return nullptr;
  // Opening a pipe without O_NONBLOCK waits for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE *file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}
