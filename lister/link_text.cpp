#include "lister/link_text.h"

#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool is_unsafe_in_query(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

// Appends into a bounded buffer; remembers when something did not fit.
class Sink {
 public:
  Sink(char *dest, std::size_t size) : dest_(dest), size_(size) {
    if (size_ > 0) dest_[0] = '\0';
  }
  void put(const char *text, std::size_t n) {
    if (failed_ || size_ == 0 || n >= size_ - len_) {
      failed_ = true;
      return;
    }
    std::memcpy(dest_ + len_, text, n);
    len_ += n;
  }
  void put_byte(unsigned char c) {
    char b = static_cast<char>(c);
    put(&b, 1);
  }
  void put_percent(unsigned char c) {
    const char escaped[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 0x0F]};
    put(escaped, sizeof escaped);
  }
  int finish() {
    if (failed_ || size_ == 0) {
      if (size_ > 0) dest_[0] = '\0';
      return -1;
    }
    dest_[len_] = '\0';
    return static_cast<int>(len_);
  }

 private:
  char *dest_;
  std::size_t size_;
  std::size_t len_ = 0;
  bool failed_ = false;
};

template <typename KeepByte>
int percent_encode(const char *text, char *dest, std::size_t size, KeepByte keep) {
  Sink sink(dest, size);
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p) {
    if (keep(*p))
      sink.put_byte(*p);
    else
      sink.put_percent(*p);
  }
  return sink.finish();
}

}  // namespace

int RvEncodeUrlPath(const char *path, char *dest, std::size_t size) {
  return percent_encode(path, dest, size, [](unsigned char c) { return c == '/' || is_unreserved(c); });
}

int RvEncodeQueryString(const char *query, char *dest, std::size_t size) {
  return percent_encode(query, dest, size, [](unsigned char c) { return !is_unsafe_in_query(c); });
}

int RvEscapeLinkText(const char *text, char *dest, std::size_t size) {
  Sink sink(dest, size);
  for (const char *p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '<': sink.put("&lt;", 4); break;
      case '>': sink.put("&gt;", 4); break;
      case '&': sink.put("&amp;", 5); break;
      case '"': sink.put("&quot;", 6); break;
      default: sink.put_byte(static_cast<unsigned char>(*p));
    }
  }
  return sink.finish();
}
