/*
 * Builds the CGI programs' hrefs and icon sources into a caller's buffer, returning the length or
 * -1 with the buffer emptied when it is cut, and percent-encodes a query's unsafe bytes.
 */
#include "cgi/links.h"

#include <cstdio>

namespace {

// The program a kind of link opens; every one lives under CGI_PATH.
const char *program_of(RvLinkKind kind) {
  switch (kind) {
    case RvLinkKind::kFolder: return "nph-lsjdx";
    case RvLinkKind::kDocument: return "nph-jdx2html";
    case RvLinkKind::kPicture: return "nph-image";
    case RvLinkKind::kFile: return "nph-viewfile";
    case RvLinkKind::kDeletion: return "nph-delfile";
  }
  // Reached only for a value outside the enum; the href then names no program.
  return "";
}

bool is_unsafe_in_query(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`' || c == '#';
}

}  // namespace

int RvCgiLinks::Href(RvLinkKind kind, const char *dir, const char *name, const char *query, const char *,
                     char *dest, std::size_t size) const {
  // Only folder links end in "/": cgi_path "/cgi-bin", dir "/a/", name "b" gives
  // "/cgi-bin/nph-lsjdx/a/b/".
  const char *slash = kind == RvLinkKind::kFolder ? "/" : "";
  const bool has_query = query != nullptr && query[0] != '\0';
  int n = std::snprintf(dest, size, "%s/%s%s%s%s%s%s", cgi_path_, program_of(kind), dir, name, slash,
                        has_query ? "?" : "", has_query ? query : "");
  // snprintf returns the length it wanted, so size or more means the text was cut.
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    if (size > 0) dest[0] = '\0';
    return -1;
  }
  return n;
}

int RvLinkShape::Icon(const char *name, char *dest, std::size_t size) const {
  int n = std::snprintf(dest, size, "/icons/%s", name);
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    if (size > 0) dest[0] = '\0';
    return -1;
  }
  return n;
}

int RvEncodeQueryString(const char *query, char *dest, std::size_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  std::size_t n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(query); *p != '\0'; ++p) {
    const bool escape = is_unsafe_in_query(*p);
    // One byte stays free for the terminator: with size 4, "a b" fails at the blank, since 1 + 3
    // is not below 4.
    if (n + (escape ? 3 : 1) >= size) {
      if (size > 0) dest[0] = '\0';
      return -1;
    }
    if (escape) {
      dest[n++] = '%';
      dest[n++] = kHex[*p >> 4];
      dest[n++] = kHex[*p & 0x0F];
    } else {
      dest[n++] = static_cast<char>(*p);
    }
  }
  // With size zero this is reached only for an empty query; a longer one fails in the loop.
  if (size == 0) return -1;
  dest[n] = '\0';
  return static_cast<int>(n);
}
