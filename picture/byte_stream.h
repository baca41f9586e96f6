// A buffered byte source over an open picture file, with the end-of-file
// rule the picture readers rely on: the end is reached only when a read asks
// for more bytes than the file still holds, so a file that ends exactly after
// its last row or its colour table is not "at the end" yet.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace picture {

class ByteStream {
 public:
  // Reads `file` from its start. The file stays owned by the caller.
  explicit ByteStream(FILE *file);
  ByteStream(const ByteStream &) = delete;
  ByteStream &operator=(const ByteStream &) = delete;

  // The next byte, or -1 at the end of the file or on a read error.
  int Get() {
    if (pos_ < len_) return buf_[pos_++];
    return Refill() ? buf_[pos_++] : -1;
  }
  // Reads up to n bytes into dst and returns how many came.
  size_t Read(uint8_t *dst, size_t n);
  // Reads and drops n bytes (fewer when the file ends first).
  void Skip(uint64_t n);

  bool AtEnd() const { return eof_; }
  bool Failed() const { return error_; }

 private:
  bool Refill();

  static constexpr size_t kBufferSize = 64 * 1024;
  FILE *file_;
  int64_t size_ = -1;    // the file's size when it is a regular file
  int64_t offset_ = 0;   // bytes taken from the file so far
  size_t pos_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
  bool error_ = false;
  uint8_t buf_[kBufferSize];
};

}  // namespace picture
