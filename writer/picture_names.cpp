#include "writer/picture_names.h"

#include <cstdio>
#include <cstring>

#include "reader/strcase.h"
#include "writer/output.h"

namespace {

const char *after_last(const char *text, const char *separators) {
  const char *part = text;
  for (const char *p = text; *p != '\0'; ++p)
    if (strchr(separators, *p) != nullptr) part = p + 1;
  return part;
}

}  // namespace

bool RvPictureName(const char *picture, char *name, std::size_t size) {
  if (size > 0) name[0] = '\0';
  // Only the last part of a picture name is used, so no document can reach
  // outside the picture directory.
  const char *part = after_last(picture, "/\\");
  if (part[0] == '\0' || strcmp(part, ".") == 0 || strcmp(part, "..") == 0) return false;
  int n = snprintf(name, size, "%s%s", after_last(JDXFile, "/"), part);
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    if (size > 0) name[0] = '\0';
    return false;
  }
  strlwr(name);
  return true;
}
