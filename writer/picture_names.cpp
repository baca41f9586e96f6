#include "writer/picture_names.h"

#include <cstdio>
#include <cstring>

#include "reader/charconv.h"
#include "reader/strcase.h"
#include "writer/output.h"

namespace {

constexpr std::size_t kPictureNameSize = 512;

const char *after_last(const char *text, const char *separators) {
  const char *part = text;
  for (const char *p = text; *p != '\0'; ++p)
    if (strchr(separators, *p) != nullptr) part = p + 1;
  return part;
}

}  // namespace

bool RvPictureName(const char *picture, char *name, std::size_t size) {
  if (size > 0) name[0] = '\0';
  // Picture names are stored in the document's Johab code; the file is named
  // in the page's KS code, the one a reader sees, whose two-byte characters
  // never hold a byte that looks like a separator.
  char ks[kPictureNameSize];
  if (strlen(picture) >= sizeof ks) return false;
  strkssm2ks(ks, picture);
  // Only the last part of a picture name is used, so no document can reach
  // outside the picture directory.
  const char *part = after_last(ks, "/\\");
  if (part[0] == '\0' || strcmp(part, ".") == 0 || strcmp(part, "..") == 0) return false;
  int n = snprintf(name, size, "%s%s", after_last(JDXFile, "/"), part);
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    if (size > 0) name[0] = '\0';
    return false;
  }
  strlwr(name);
  return true;
}
