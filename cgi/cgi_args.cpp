// Decoding of request arguments: QUERY_STRING for GET, standard input for POST.
#include "cgi/cgi_args.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWordStep = 128;
constexpr std::size_t kBodyBlock = 64 * 1024;

char *copy_text(const char *text, std::size_t len) {
  char *copy = static_cast<char *>(std::malloc(len + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

// Value of one hexadecimal digit, unchecked: malformed digits still give a
// number, and the caller keeps only the low eight bits.
unsigned hex_digit(char c) {
  unsigned u = static_cast<unsigned char>(c);
  if (u >= 'A') return (u & ~0x20u) - 55u;
  return u - 48u;
}

// Decodes one piece of the request as its bytes come, in the order that
// plustospace, unescape_url and makeword give: "+" becomes a blank before
// escapes are decoded, and the name ends at the first "=" after decoding.
// Name and value keep at most kArgumentTextSize - 1 bytes each; the rest is
// looked at only for the "=" that ends the name. A NUL, sent as it is or as
// "%00", ends the piece's text, as it ends a C string.
class PieceDecoder {
 public:
  void Feed(char raw) {
    if (ended_) return;
    if (raw == '\0') {
      Finish();
      ended_ = true;
      return;
    }
    const char c = raw == '+' ? ' ' : raw;
    if (pending_ == 0) {
      if (c == '%')
        escape_[pending_++] = c;
      else
        Emit(c);
      return;
    }
    escape_[pending_++] = c;
    if (pending_ == 3) {
      pending_ = 0;
      Emit(x2c(escape_ + 1));
    }
  }

  // Passes over the bytes from p on that cannot change the pair: all of
  // them once the value is full or the text has ended, and, while a full
  // name waits for its "=", those that can neither be nor make an "=" or a
  // NUL. Returns where Feed must go on.
  const char *Skip(const char *p, const char *stop) const {
    if (pending_ != 0) return p;
    if (ended_ || (in_value_ && value_len_ == sizeof value_ - 1)) return stop;
    if (in_value_ || name_len_ < sizeof name_ - 1) return p;
    while (p < stop && *p != '=' && *p != '%' && *p != '\0') ++p;
    return p;
  }

  // An escape cut short by the piece's end stays as it was written.
  void Finish() {
    for (int i = 0; i < pending_; ++i) Emit(escape_[i]);
    pending_ = 0;
  }

  // The finished piece as a pair of heap texts; false when memory ran out.
  bool Take(entry *out) {
    Finish();
    out->name = copy_text(name_, name_len_);
    out->value = copy_text(value_, value_len_);
    if (out->name != nullptr && out->value != nullptr) return true;
    std::free(out->name);
    std::free(out->value);
    return false;
  }

 private:
  void Emit(char c) {
    if (ended_) return;
    if (c == '\0') {
      ended_ = true;
    } else if (!in_value_ && c == '=') {
      in_value_ = true;
    } else if (!in_value_) {
      if (name_len_ < sizeof name_ - 1) name_[name_len_++] = c;
    } else if (value_len_ < sizeof value_ - 1) {
      value_[value_len_++] = c;
    }
  }

  char name_[kArgumentTextSize];
  char value_[kArgumentTextSize];
  std::size_t name_len_ = 0;
  std::size_t value_len_ = 0;
  char escape_[3] = {};
  int pending_ = 0;
  bool in_value_ = false;
  bool ended_ = false;
};

// Collects the pieces of one request into the caller's array. Pieces past
// the array's end are read but not decoded.
class PairCollector {
 public:
  // A query string has one piece more than it has "&", empty ones included;
  // a body starts a piece only when a byte of it comes.
  PairCollector(entry *entries, int max_entries, bool piece_after_every_amp)
      : entries_(entries), max_(max_entries), piece_after_every_amp_(piece_after_every_amp) {
    if (piece_after_every_amp_) Open();
  }

  // Takes one block of raw request text; "&" ends a piece. Once the array
  // is full, the rest of the request is passed over without a look.
  void Feed(const char *data, std::size_t len) {
    const char *end = data + len;
    while (data < end && stored_ < max_ && !failed_) {
      if (!open_) Open();
      const char *amp = static_cast<const char *>(std::memchr(data, '&', static_cast<std::size_t>(end - data)));
      const char *stop = amp != nullptr ? amp : end;
      for (data = decoder_.Skip(data, stop); data < stop; data = decoder_.Skip(data, stop)) decoder_.Feed(*data++);
      data = stop;
      if (amp != nullptr) {
        Close();
        if (piece_after_every_amp_) Open();
        ++data;
      }
    }
  }

  // Ends the last piece; returns the number of pairs stored.
  int Finish() {
    if (open_) Close();
    return stored_;
  }

 private:
  void Open() {
    if (stored_ >= max_ || failed_) return;
    open_ = true;
    decoder_ = PieceDecoder();
  }

  void Close() {
    open_ = false;
    if (decoder_.Take(&entries_[stored_]))
      ++stored_;
    else
      failed_ = true;  // out of memory: keep what was stored
  }

  entry *entries_;
  int max_;
  bool piece_after_every_amp_;
  int stored_ = 0;
  bool open_ = false;
  bool failed_ = false;
  PieceDecoder decoder_;
};

int arguments_from_query(entry *entries, int max_entries) {
  const char *query = std::getenv("QUERY_STRING");
  if (query == nullptr) return 0;
  PairCollector pairs(entries, max_entries, true);
  pairs.Feed(query, std::strlen(query));
  return pairs.Finish();
}

unsigned long long content_length() {
  const char *text = std::getenv("CONTENT_LENGTH");
  if (text == nullptr) return 0;
  long long value = std::strtoll(text, nullptr, 10);
  return value > 0 ? static_cast<unsigned long long>(value) : 0;
}

// The body is read in blocks and never held whole: memory stays the same
// whatever its length. Bytes past the count stay in the stream.
int arguments_from_body(entry *entries, int max_entries) {
  unsigned long long remaining = content_length();
  PairCollector pairs(entries, max_entries, false);
  static char block[kBodyBlock];
  while (remaining > 0) {
    std::size_t want = remaining < kBodyBlock ? static_cast<std::size_t>(remaining) : kBodyBlock;
    std::size_t got = std::fread(block, 1, want, stdin);
    if (got == 0) break;
    pairs.Feed(block, got);
    remaining -= got;
  }
  return pairs.Finish();
}

}  // namespace

int retrieve_arguments(entry *entries, int max_entries) {
  if (entries == nullptr || max_entries < 0) max_entries = 0;
  const char *method = std::getenv("REQUEST_METHOD");
  if (method != nullptr && std::strcmp(method, "POST") == 0)
    return arguments_from_body(entries, max_entries);
  return arguments_from_query(entries, max_entries);
}

void free_arguments(entry *entries, int count) {
  if (entries == nullptr) return;
  for (int i = 0; i < count; ++i) {
    std::free(entries[i].name);
    std::free(entries[i].value);
    entries[i].name = nullptr;
    entries[i].value = nullptr;
  }
}

char *makeword(char *line, char stop) {
  const char *found = std::strchr(line, stop);
  // strchr finds the terminator itself when stop is NUL.
  if (stop == '\0') found = nullptr;
  std::size_t len = found ? static_cast<std::size_t>(found - line) : std::strlen(line);
  char *word = copy_text(line, len);
  if (word == nullptr) return nullptr;
  if (found == nullptr) {
    line[0] = '\0';
  } else {
    std::size_t rest = std::strlen(found + 1);
    std::memmove(line, found + 1, rest + 1);
  }
  return word;
}

char *fmakeword(FILE *f, char stop, int *cl) {
  int capacity = kWordStep;
  char *word = static_cast<char *>(std::malloc(capacity + 1));
  if (word == nullptr) return nullptr;
  int len = 0;
  for (;;) {
    int c = std::fgetc(f);
    if (c == EOF) break;
    if (len == capacity) {
      char *grown = static_cast<char *>(std::realloc(word, capacity + kWordStep + 1));
      if (grown == nullptr) break;
      word = grown;
      capacity += kWordStep;
    }
    word[len++] = static_cast<char>(c);
    --*cl;
    if (static_cast<char>(c) == stop) {
      --len;
      break;
    }
    if (*cl == 0) break;
  }
  word[len] = '\0';
  return word;
}

char x2c(const char *what) {
  unsigned value = hex_digit(what[0]) * 16u + hex_digit(what[1]);
  return static_cast<char>(value & 0xFFu);
}

void unescape_url(char *url) {
  char *out = url;
  const char *in = url;
  while (*in != '\0') {
    // A "%" too close to the end is kept as it stands: there is nothing
    // after it to decode.
    if (in[0] == '%' && in[1] != '\0' && in[2] != '\0') {
      *out++ = x2c(in + 1);
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
}

void plustospace(char *str) {
  for (; *str != '\0'; ++str)
    if (*str == '+') *str = ' ';
}
