// Decoding of request arguments: QUERY_STRING for GET, standard input for POST.
#include "cgi/cgi_args.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWordStep = 128;

char *copy_text(const char *text, std::size_t len) {
  char *copy = static_cast<char *>(std::malloc(len + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

// Turns one raw piece into a pair. The piece becomes the value buffer, so
// both texts stay freeable on their own.
bool decode_piece(char *piece, entry *out) {
  plustospace(piece);
  unescape_url(piece);
  char *name = makeword(piece, '=');
  if (name == nullptr) {
    std::free(piece);
    return false;
  }
  out->name = name;
  out->value = piece;
  return true;
}

// Stores the pair while there is room; a pair beyond the caller's array is
// released at once, so the request is still read to its end.
void keep_or_drop(entry *entries, int max_entries, int *stored, entry pair) {
  if (*stored < max_entries) {
    entries[(*stored)++] = pair;
    return;
  }
  std::free(pair.name);
  std::free(pair.value);
}

int arguments_from_query(entry *entries, int max_entries) {
  const char *query = std::getenv("QUERY_STRING");
  if (query == nullptr) return 0;
  int stored = 0;
  const char *start = query;
  for (;;) {
    const char *amp = std::strchr(start, '&');
    std::size_t len = amp ? static_cast<std::size_t>(amp - start) : std::strlen(start);
    char *piece = copy_text(start, len);
    entry pair{};
    if (piece == nullptr || !decode_piece(piece, &pair)) break;
    keep_or_drop(entries, max_entries, &stored, pair);
    if (amp == nullptr) break;
    start = amp + 1;
  }
  return stored;
}

int content_length() {
  const char *text = std::getenv("CONTENT_LENGTH");
  if (text == nullptr) return 0;
  long value = std::strtol(text, nullptr, 10);
  if (value <= 0) return 0;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// A piece is only started when a byte is there, so an empty input, or a
// short body that ends in "&", adds no empty pair.
bool input_has_more(FILE *f) {
  int c = std::fgetc(f);
  if (c == EOF) return false;
  std::ungetc(c, f);
  return true;
}

int arguments_from_body(entry *entries, int max_entries) {
  int remaining = content_length();
  int stored = 0;
  while (remaining > 0 && input_has_more(stdin)) {
    char *piece = fmakeword(stdin, '&', &remaining);
    entry pair{};
    if (piece == nullptr || !decode_piece(piece, &pair)) break;
    keep_or_drop(entries, max_entries, &stored, pair);
  }
  return stored;
}

// Value of one hexadecimal digit, unchecked: malformed digits still give a
// number, and the caller keeps only the low eight bits.
unsigned hex_digit(char c) {
  unsigned u = static_cast<unsigned char>(c);
  if (u >= 'A') return (u & ~0x20u) - 55u;
  return u - 48u;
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
