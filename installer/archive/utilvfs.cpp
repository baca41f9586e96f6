/*
 * Parses numeric header fields, canonicalises paths, matches archive suffixes, prepares names for
 * one-line messages and joins bounded paths for the archive layer. It also keeps the layer's last
 * fault line in a single process-wide string: vfs_fault replaces it, vfs_fault_text reads it and
 * vfs_clear_fault empties it, so a caller clears it before a job and reads it after.
 */
#include "installer/archive/utilvfs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

}  // namespace

int64_t from_oct(int digits, const char *field) {
  int i = 0;
  while (i < digits && is_blank(field[i])) ++i;
  // A field that is all NUL is not caught here (NUL is not blank): it skips the digit loop and
  // passes the check below, giving 0.
  if (i == digits) return -1;  // nothing but blanks
  int64_t value = 0;
  int used = 0;
  // Twenty-one octal digits would overflow 63 bits; no header field has them.
  while (i < digits && is_octal_digit(field[i])) {
    if (++used > 21) return -1;
    // Example: "0000644" followed by NUL gives 6*64 + 4*8 + 4 = 420.
    value = value * 8 + (field[i] - '0');
    ++i;
  }
  // A stray byte after the digits, such as "12x" or an '8', makes the whole field invalid rather
  // than giving the digits before it.
  if (i < digits && field[i] != '\0' && !is_blank(field[i])) return -1;
  return value;
}

std::string canonical_path(const std::string &path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound is <= so that a trailing slash yields a final empty part, which is then skipped.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Examples: "a/./b//../c" gives "a/c"; "../x/.." gives ".." because the leading ".." is
      // never popped.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;  // "/.." is "/"
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  // A relative path that cancels out entirely, such as "a/..", gives "." rather than the empty
  // string.
  if (out.empty()) out = ".";
  return out;
}

bool ends_with_archive_suffix(const char *text, size_t end) {
  static const char *const kSuffixes[] = {".tar", ".tgz", ".tar.gz", ".taz", ".tpz", ".tar.z", ".tar.Z"};
  for (const char *suffix : kSuffixes) {
    const size_t n = strlen(suffix);
    // The end >= n check keeps memcmp inside text[0..end).
    if (end >= n && memcmp(text + end - n, suffix, n) == 0) return true;
  }
  return false;
}

void vfs_message(const char * /*title*/, const char *format, ...) {
  va_list args;
  va_start(args, format);
  fputc('\n', stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}

namespace {
std::string g_fault;
}  // namespace

void vfs_fault(bool told, const char *format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  // A message longer than 2047 bytes is cut to fit the buffer.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_fault = line;
  if (!told) fprintf(stderr, "%s\n", line);
}

const char *vfs_fault_text() { return g_fault.c_str(); }

void vfs_clear_fault() { g_fault.clear(); }

std::string_view next_component(std::string_view path, size_t *start) {
  size_t slash = path.find('/', *start);
  if (slash == std::string_view::npos) slash = path.size();
  const std::string_view part = path.substr(*start, slash - *start);
  *start = slash + 1;
  return part;
}

std::string shown_name(std::string_view name) {
  std::string out;
  // A layer path of an archive and a member in it fits whole.
  const size_t cut = std::min(name.size(), 2 * kVfsMaxPath + 2);
  for (size_t i = 0; i < cut; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      // Example: a newline (10) is written as "\012".
      snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (cut < name.size()) out += "...";
  return out;
}

bool join_vfs_path(char *out, const char *dir, const char *name) {
  const int n = snprintf(out, kVfsMaxPath + 1, "%s/%s", dir, name);
  // snprintf returns the full length even when it truncates, so a 500-byte dir and a 20-byte name
  // give 521 and are refused.
  if (n < 0 || static_cast<size_t>(n) > kVfsMaxPath) {
    out[0] = '\0';
    return false;
  }
  return true;
}
