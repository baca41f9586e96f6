/*
 * Buffers a FILE in 64 KiB blocks; Get, Read and Skip take bytes from the buffer and call Refill
 * only when it is empty. The end flag is set only when a refill returns nothing without an error,
 * so a file read exactly to its last byte is not yet at the end. For a regular file, Skip seeks
 * instead of reading, using the size from fstat so it never goes past the end.
 */
#include "picture/byte_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace picture {

ByteStream::ByteStream(FILE *file) : file_(file) {
  if (file_ == nullptr) {
    error_ = true;
    return;
  }
  // Reading starts from offset 0 because offset_ counts from there; clearerr drops any end or
  // error flag left on the file.
  if (fseek(file_, 0, SEEK_SET) != 0) error_ = true;
  clearerr(file_);
  struct stat st;
  if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
}

bool ByteStream::Refill() {
  if (error_ || eof_) return false;
  pos_ = 0;
  len_ = fread(buf_, 1, kBufferSize, file_);
  offset_ += static_cast<int64_t>(len_);
  if (len_ > 0) return true;
  if (ferror(file_)) {
    error_ = true;
  } else {
    eof_ = true;
  }
  return false;
}

size_t ByteStream::Read(uint8_t *dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (pos_ == len_ && !Refill()) break;
    const size_t take = std::min(n - done, len_ - pos_);
    memcpy(dst + done, buf_ + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

void ByteStream::Skip(uint64_t n) {
  uint64_t buffered = len_ - pos_;
  if (n <= buffered) {
    pos_ += static_cast<size_t>(n);
    return;
  }
  n -= buffered;
  // The buffered bytes are used up, so the next Get or Read refills.
  pos_ = len_ = 0;
  if (error_ || eof_) return;
  if (size_ >= 0) {
    // A regular file: seek, but never past its end.
    uint64_t left = size_ > offset_ ? static_cast<uint64_t>(size_ - offset_) : 0;
    uint64_t step = std::min(n, left);
    if (step > 0 && fseeko(file_, static_cast<off_t>(step), SEEK_CUR) != 0) {
      error_ = true;
      return;
    }
    offset_ += static_cast<int64_t>(step);
    // A skip that reaches past the end sets the end flag, as a short read would.
    if (step < n) eof_ = true;
    return;
  }
  while (n > 0 && Refill()) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(n, len_));
    pos_ = take;
    n -= take;
  }
}

}  // namespace picture
