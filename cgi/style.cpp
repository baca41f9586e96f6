// The style file reader: word-and-value pairs, sections and unknown words
// skipped, no errors reported.
#include "cgi/style.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CGIStyle Style;

namespace {

constexpr std::size_t kMaxText = kStyleFieldSize - 1;
constexpr int kEnd = -1;
const char kDefaultStyleFile[] = "/etc/zelcgi.sty";

// Closes the descriptor on every way out of Load.
class FdHolder {
 public:
  explicit FdHolder(int fd) : fd_(fd) {}
  ~FdHolder() {
    if (fd_ >= 0) close(fd_);
  }
  FdHolder(const FdHolder &) = delete;
  FdHolder &operator=(const FdHolder &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// While Load parses its own file it reads ahead in blocks: one read call per
// byte costs more than the rest of a small request. The File readers used on
// any other descriptor still take one byte per call, so that descriptor stands
// right after what was consumed.
struct ReadAhead {
  int fd = -1;
  unsigned char data[4096];
  std::size_t pos = 0;
  std::size_t len = 0;
};
ReadAhead Ahead;

// Binds the read-ahead to Load's descriptor for the lifetime of the guard.
class ReadAheadGuard {
 public:
  explicit ReadAheadGuard(int fd) {
    Ahead.fd = fd;
    Ahead.pos = Ahead.len = 0;
  }
  ~ReadAheadGuard() { Ahead.fd = -1; }
  ReadAheadGuard(const ReadAheadGuard &) = delete;
  ReadAheadGuard &operator=(const ReadAheadGuard &) = delete;
};

ssize_t read_retrying(int fd, void *buf, std::size_t size) {
  for (;;) {
    ssize_t n = read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int read_byte(int fd) {
  if (fd >= 0 && fd == Ahead.fd) {
    if (Ahead.pos == Ahead.len) {
      ssize_t n = read_retrying(fd, Ahead.data, sizeof Ahead.data);
      if (n <= 0) return kEnd;
      Ahead.pos = 0;
      Ahead.len = static_cast<std::size_t>(n);
    }
    return Ahead.data[Ahead.pos++];
  }
  unsigned char c;
  return read_retrying(fd, &c, 1) == 1 ? c : kEnd;
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_trailing_space(int c) { return is_blank(c) || c == '\n'; }

// Appends while there is room; longer texts are read to their end but cut.
void store(char *buf, std::size_t *len, int c) {
  if (*len < kMaxText) buf[(*len)++] = static_cast<char>(c);
}

// Skips bytes while skip(c) holds; returns the first other byte or kEnd.
template <typename Pred>
int skip_while(int fd, Pred skip) {
  int c;
  do {
    c = read_byte(fd);
  } while (c != kEnd && skip(c));
  return c;
}

bool same_word(const char *a, const char *b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return *a == *b;
}

constexpr int kFieldCount = 16;

const char *const kKeys[kFieldCount] = {
    "DOCUMENT_ROOT", "CGI_PATH", "IMAGE_PATH", "BACKGROUND", "BGCOLOR",
    "TEXT",          "LINK",     "VLINK",      "ALINK",      "HEADER",
    "FOOTER",        "UPLOAD_PATH", "UPLOAD_HEADER", "UPLOAD_FOOTER", "HIDDEN_HTML",
    "CSP"};

using FieldMember = char (CGIStyle::*)[kStyleFieldSize];
const FieldMember kFields[kFieldCount] = {
    &CGIStyle::DOCUMENT_ROOT, &CGIStyle::CGI_PATH,    &CGIStyle::IMAGE_PATH,
    &CGIStyle::BACKGROUND,    &CGIStyle::BGCOLOR,     &CGIStyle::TEXT,
    &CGIStyle::LINK,          &CGIStyle::VLINK,       &CGIStyle::ALINK,
    &CGIStyle::HEADER,        &CGIStyle::FOOTER,      &CGIStyle::UPLOAD_PATH,
    &CGIStyle::UPLOAD_HEADER, &CGIStyle::UPLOAD_FOOTER, &CGIStyle::HIDDEN_HTML,
    &CGIStyle::CSP};

// Indexes of the BODY attribute fields, in the order they are written.
const int kBodyFields[] = {3, 4, 5, 6, 7, 8};

bool is_empty_value(const char *buf, int len) { return len == 1 && buf[0] == ' '; }

// Appends text at *pos, cut so that buf stays NUL-terminated within size.
void append_cut(char *buf, std::size_t size, std::size_t *pos, const char *text) {
  while (*text != '\0' && *pos + 1 < size) buf[(*pos)++] = *text++;
  buf[*pos] = '\0';
}

}  // namespace

bool File::is_not_char(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=';
}

int File::readchar(int fd, char *buf) {
  std::size_t len = 0;
  buf[0] = '\0';
  int c = skip_while(fd, is_not_char);
  if (c == kEnd) return 0;
  // The separator that ends the word is consumed with it.
  for (; c != kEnd && !is_not_char(c); c = read_byte(fd)) store(buf, &len, c);
  buf[len] = '\0';
  return static_cast<int>(len);
}

int File::readitem(int fd, char *buf) {
  std::size_t len = 0;
  buf[0] = '\0';
  int c = skip_while(fd, [](int b) { return is_blank(b) || b == '='; });
  if (c == kEnd) return 0;
  if (c == '\n') {
    // The caller tells an empty value from a real one by this lone blank:
    // a real value never starts with one.
    buf[0] = ' ';
    buf[1] = '\0';
    return 1;
  }
  for (; c != kEnd && c != '\n'; c = read_byte(fd)) store(buf, &len, c);
  while (len > 0 && is_trailing_space(static_cast<unsigned char>(buf[len - 1]))) --len;
  buf[len] = '\0';
  return static_cast<int>(len);
}

int File::readafterline(int fd, char *buf) {
  std::size_t len = 0;
  buf[0] = '\0';
  int c = skip_while(fd, is_blank);
  if (c == kEnd) return 0;
  // The first byte is taken whatever it is, so a line feed here makes the
  // skip run over the next line too.
  store(buf, &len, c);
  while ((c = read_byte(fd)) != kEnd) {
    store(buf, &len, c);
    if (c == '\n') break;
  }
  buf[len] = '\0';
  return static_cast<int>(len);
}

int File::skipafterline(int fd, char *buf) { return readafterline(fd, buf); }

int CGIStyle::CheckWord(const char *word) {
  if (word == nullptr) return kNotKey;
  if (std::strcmp(word, "[") == 0) return kSectionMark;
  if (same_word(word, "STYLE")) return kSectionWord;
  for (int i = 0; i < kFieldCount; ++i)
    if (same_word(word, kKeys[i])) return i;
  return kNotKey;
}

char *CGIStyle::Field(int index) {
  if (index < 0 || index >= kFieldCount) return nullptr;
  return this->*kFields[index];
}

int CGIStyle::Load(const char *path) {
  if (path == nullptr || path[0] == '\0') return -1;
  // Only a regular file is a style file: a FIFO would block the reader, a
  // device or a folder give no end or no text.
  FdHolder file(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return -1;
  struct stat status;
  if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  ReadAheadGuard ahead(file.get());
  char word[kStyleFieldSize];
  char value[kStyleFieldSize];
  while (File::readchar(file.get(), word) > 0) {
    int kind = CheckWord(word);
    if (kind == kSectionMark || kind == kSectionWord) {
      File::skipafterline(file.get(), value);
      continue;
    }
    int len = File::readitem(file.get(), value);
    if (len == 0) break;
    if (is_empty_value(value, len)) continue;
    char *field = Field(kind);
    // A cut document root would name another folder (its parent, or a
    // shorter name) and widen the tree the programs serve: none at all.
    if (field == DOCUMENT_ROOT && static_cast<std::size_t>(len) >= kMaxText) {
      DOCUMENT_ROOT[0] = '\0';
      continue;
    }
    if (field != nullptr) std::snprintf(field, kStyleFieldSize, "%s", value);
  }
  return 0;
}

void GetStyleFile(char *buf, std::size_t size) {
  if (buf == nullptr || size == 0) return;
  const char *path = std::getenv("ZELCGI_STY");
  if (path == nullptr || path[0] == '\0') path = kDefaultStyleFile;
  std::size_t len = std::strlen(path);
  // A cut path would name another file; better to load nothing.
  if (len >= size) {
    buf[0] = '\0';
    return;
  }
  std::memcpy(buf, path, len + 1);
}

void StyleBodyAttributes(const CGIStyle &style, char *buf, std::size_t size) {
  if (buf == nullptr || size == 0) return;
  std::size_t pos = 0;
  buf[0] = '\0';
  for (int index : kBodyFields) {
    const char *value = style.*kFields[index];
    if (value[0] == '\0') continue;
    append_cut(buf, size, &pos, " ");
    append_cut(buf, size, &pos, kKeys[index]);
    append_cut(buf, size, &pos, "=");
    append_cut(buf, size, &pos, value);
  }
}
