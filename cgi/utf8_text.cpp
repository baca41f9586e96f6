#include "cgi/utf8_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void RvUtf8Check::Add(const unsigned char *bytes, std::size_t n) {
  for (std::size_t i = 0; i < n && valid_; ++i) {
    const unsigned int c = bytes[i];
    if (pending_ > 0) {
      if (c < low_ || c > high_) valid_ = false;
      low_ = 0x80;
      high_ = 0xBF;
      --pending_;
      continue;
    }
    if (c < 0x80) continue;
    wide_ = true;
    if (c >= 0xC2 && c <= 0xDF) {
      pending_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      pending_ = 2;
      if (c == 0xE0) low_ = 0xA0;   // shortest form
      if (c == 0xED) high_ = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      pending_ = 3;
      if (c == 0xF0) low_ = 0x90;
      if (c == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
    } else {
      valid_ = false;
    }
  }
}

bool RvIsWideUtf8(const char *text) {
  RvUtf8Check check;
  check.Add(reinterpret_cast<const unsigned char *>(text), strlen(text));
  return check.Valid() && check.Wide();
}

namespace {

// How much of a text file decides its code: enough for any text a person
// writes, and a bound on what a request reads twice.
constexpr std::size_t kCharsetProbe = 4u << 20;

}  // namespace

const char *RvTextFileCharset(const char *path) {
  if (path == nullptr) return "EUC-KR";
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "EUC-KR";
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return "EUC-KR";
  }
  RvUtf8Check check;
  unsigned char block[1 << 14];
  std::size_t seen = 0;
  while (!check.Broken() && seen < kCharsetProbe) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    check.Add(block, static_cast<std::size_t>(n));
    seen += static_cast<std::size_t>(n);
  }
  close(fd);
  // A character cut by the probe's end does not count against the text.
  const bool valid = seen >= kCharsetProbe ? !check.Broken() : check.Valid();
  return valid && check.Wide() ? "UTF-8" : "EUC-KR";
}
