#include "cgi/links.h"

#include <cstdio>

namespace {

// The program a kind of link opens, and whether it lives under CGI_PATH
// (else under the fixed "/cgi-bin", where pictures and text views have
// always been sent).
struct Program {
  const char *name;
  bool under_cgi_path;
};

Program program_of(RvLinkKind kind) {
  switch (kind) {
    case RvLinkKind::kFolder: return {"nph-lsjdx", true};
    case RvLinkKind::kDocument: return {"nph-jdx2html", true};
    case RvLinkKind::kPicture: return {"nph-image", false};
    case RvLinkKind::kFile: return {"nph-viewfile", false};
    case RvLinkKind::kDeletion: return {"nph-delfile", true};
  }
  return {"", false};
}

}  // namespace

int RvCgiLinks::Href(RvLinkKind kind, const char *dir, const char *name, const char *query, const char *,
                     char *dest, std::size_t size) const {
  const Program program = program_of(kind);
  const char *prefix = program.under_cgi_path ? cgi_path_ : "/cgi-bin";
  const char *slash = kind == RvLinkKind::kFolder ? "/" : "";
  const bool has_query = query != nullptr && query[0] != '\0';
  int n = std::snprintf(dest, size, "%s/%s%s%s%s%s%s", prefix, program.name, dir, name, slash,
                        has_query ? "?" : "", has_query ? query : "");
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    if (size > 0) dest[0] = '\0';
    return -1;
  }
  return n;
}
