// Pictures stored inside documents are written out into the picture directory
// (DOCUMENT_ROOT followed by IMAGE_PATH) during the scan pass, under the name
// that the IMG elements of the output pass use. A picture is written under a
// temporary name and renamed into place when complete, so a request reading
// it at the same moment never sees half a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "reader/jdxml.h"
#include "reader/record_io.h"
#include "writer/output.h"
#include "writer/picture_names.h"

namespace {

constexpr long kPiece = 8192;
constexpr int kPathSize = 1024;
constexpr int kNameSize = 512;

// A temporary file that is removed unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const char *final_path) {
    if (snprintf(path_, sizeof path_, "%s.XXXXXX", final_path) >= static_cast<int>(sizeof path_)) return;
    fd_ = mkstemp(path_);
    if (fd_ < 0) return;
    // Readable like any file the process creates: the picture program runs
    // under the web server's user.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (fd_ >= 0 && !kept_) unlink(path_);
  }
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  bool ok() const { return fd_ >= 0; }
  bool write_all(const unsigned char *data, long n) {
    while (n > 0) {
      ssize_t w = write(fd_, data, static_cast<size_t>(n));
      if (w <= 0) return false;
      data += w;
      n -= w;
    }
    return true;
  }
  bool keep_as(const char *final_path) {
    if (close(fd_) != 0) {
      fd_ = -1;
      unlink(path_);
      return false;
    }
    int renamed = rename(path_, final_path);
    if (renamed != 0) unlink(path_);
    fd_ = -1;
    kept_ = renamed == 0;
    return kept_;
  }

 private:
  char path_[kPathSize + 8] = "";
  int fd_ = -1;
  bool kept_ = false;
};

bool picture_path(const char *name, char *path) {
  char saved[kNameSize];
  if (!RvPictureName(name, saved, sizeof saved)) return false;
  int n = snprintf(path, kPathSize, "%s%s/%s", Document_Root, IMAGEPath, saved);
  return n > 0 && n < kPathSize;
}

}  // namespace

int SaveEmbPicFile(char *name, long length, FILE *stream) {
  char path[kPathSize];
  if (!picture_path(name, path)) {
    RvSkipBytes(length, stream);
    return 0;
  }
  TemporaryFile file(path);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kPiece]);
  if (!file.ok() || !buffer) {
    RvSkipBytes(length, stream);  // the blocks after this one are still read
    return 0;
  }
  for (long left = length; left > 0;) {
    long piece = left < kPiece ? left : kPiece;
    if (!Source.read_block(buffer.get(), piece, stream)) return 0;
    if (!file.write_all(buffer.get(), piece)) {
      RvSkipBytes(left - piece, stream);
      return 0;
    }
    left -= piece;
  }
  return file.keep_as(path) ? 1 : 0;
}
