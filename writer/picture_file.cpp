// Pictures stored inside documents are written out into the picture directory
// (DOCUMENT_ROOT followed by IMAGE_PATH) during the scan pass, under the name
// that the IMG elements of the output pass use. A picture is written under a
// temporary name and renamed into place when complete, so a request reading
// it at the same moment never sees half a file. A picture larger than the
// picture program would show is not written at all, and a file that already
// holds the same bytes is left as it is, so that viewing a document again
// writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <new>

#include "reader/jdxml.h"
#include "reader/record_io.h"
#include "writer/output.h"
#include "writer/picture_names.h"

namespace {

constexpr long kPiece = 8192;
// The largest picture written out: beyond this the picture program refuses
// the picture anyway, and a document must not fill the disk.
constexpr long kMaxSavedPicture = 32L << 20;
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

// The picture file already there, when it is a regular file of the expected
// length: its bytes are compared with the picture's as they come.
class ExistingFile {
 public:
  ExistingFile(const char *path, long length) {
    fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd_ >= 0 && (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != length)) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~ExistingFile() {
    if (fd_ >= 0) close(fd_);
  }
  ExistingFile(const ExistingFile &) = delete;
  ExistingFile &operator=(const ExistingFile &) = delete;

  bool ok() const { return fd_ >= 0; }
  // True when the n bytes at offset are those of data.
  bool holds(const unsigned char *data, long n, long offset) {
    unsigned char mine[kPiece];
    return read_at(mine, n, offset) && memcmp(mine, data, static_cast<size_t>(n)) == 0;
  }
  // Copies its first n bytes into the file being written.
  bool copy_start(TemporaryFile *to, long n) {
    unsigned char piece[kPiece];
    for (long done = 0; done < n;) {
      long take = n - done < kPiece ? n - done : kPiece;
      if (!read_at(piece, take, done) || !to->write_all(piece, take)) return false;
      done += take;
    }
    return true;
  }

 private:
  bool read_at(unsigned char *buf, long n, long offset) {
    while (n > 0) {
      ssize_t got = pread(fd_, buf, static_cast<size_t>(n), offset);
      if (got <= 0) return false;
      buf += got;
      n -= got;
      offset += got;
    }
    return true;
  }
  int fd_ = -1;
};

// Reads the picture while it matches the file already there. Returns the
// number of bytes that matched; the piece that differed, if any, is left in
// buffer with its length in *pending. -1 when the document could not be read.
long matching_prefix(ExistingFile *existing, long length, FILE *stream, unsigned char *buffer, long *pending) {
  *pending = 0;
  long done = 0;
  while (done < length) {
    long piece = length - done < kPiece ? length - done : kPiece;
    if (!Source.read_block(buffer, piece, stream)) return -1;
    if (!existing->holds(buffer, piece, done)) {
      *pending = piece;
      return done;
    }
    done += piece;
  }
  return done;
}

// The published name of the picture and the file it goes to.
bool picture_path(const char *name, char *saved, char *path) {
  if (!RvPictureName(name, saved, kNameSize)) return false;
  return OutPutPictureFiles->PathFor(saved, path, kPathSize);
}

RvTreePictureFiles TreePictureFiles;

}  // namespace

RvPictureFiles *OutPutPictureFiles = &TreePictureFiles;

bool RvTreePictureFiles::PathFor(const char *name, char *path, std::size_t size) {
  int n = snprintf(path, size, "%s%s/%s", Document_Root, IMAGEPath, name);
  return n > 0 && static_cast<std::size_t>(n) < size;
}

int SaveEmbPicFile(char *name, long length, FILE *stream) {
  char saved[kNameSize];
  char path[kPathSize];
  if (!picture_path(name, saved, path)) {
    RvSkipBytes(length, stream);  // the blocks after this one are still read
    return 0;
  }
  if (length > kMaxSavedPicture) {
    // Not written; a picture saved under this name from an earlier version
    // of the document would show in its place, so it goes too.
    unlink(path);
    RvSkipBytes(length, stream);
    OutPutPictureFiles->NotSaved(saved, "stored picture larger than 32 MiB");
    return 0;
  }
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kPiece]);
  if (!buffer) {
    RvSkipBytes(length, stream);
    OutPutPictureFiles->NotSaved(saved, "out of memory");
    return 0;
  }
  // Bytes already read and checked against the file there, and a piece read
  // but not yet written.
  long done = 0;
  long pending = 0;
  ExistingFile existing(path, length);
  if (existing.ok()) {
    done = matching_prefix(&existing, length, stream, buffer.get(), &pending);
    if (done < 0) return 0;
    if (done == length) {  // the same picture: nothing to write
      OutPutPictureFiles->Saved(saved, path);
      return 1;
    }
  }
  TemporaryFile file(path);
  if (!file.ok() || !existing.copy_start(&file, done) || !file.write_all(buffer.get(), pending)) {
    RvSkipBytes(length - done - pending, stream);
    OutPutPictureFiles->NotSaved(saved, "the picture file cannot be written");
    return 0;
  }
  for (long left = length - done - pending; left > 0;) {
    long piece = left < kPiece ? left : kPiece;
    if (!Source.read_block(buffer.get(), piece, stream)) return 0;
    if (!file.write_all(buffer.get(), piece)) {
      RvSkipBytes(left - piece, stream);
      OutPutPictureFiles->NotSaved(saved, "the picture file cannot be written");
      return 0;
    }
    left -= piece;
  }
  if (!file.keep_as(path)) {
    OutPutPictureFiles->NotSaved(saved, "the picture file cannot be written");
    return 0;
  }
  OutPutPictureFiles->Saved(saved, path);
  return 1;
}
