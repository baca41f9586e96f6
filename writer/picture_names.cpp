#include "writer/picture_names.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "reader/charconv.h"
#include "reader/strcase.h"
#include "writer/output.h"

namespace {

constexpr std::size_t kPictureNameSize = 512;
constexpr const char *kPictureExtensions[] = {".gif", ".bmp", ".pcx"};
// Longest published name kept whole; a folder holds names of 255 bytes.
constexpr std::size_t kWholeNameLimit = 200;
// Of a longer name, the start kept before its hash.
constexpr std::size_t kKeptStart = 160;

const char *after_last(const char *text, const char *separators) {
  const char *part = text;
  for (const char *p = text; *p != '\0'; ++p)
    if (strchr(separators, *p) != nullptr) part = p + 1;
  return part;
}

// The last part of a picture name in the page's KS code and lower case, or
// "" when it has none usable. Picture names are stored in the document's
// Johab code; the KS code's two-byte characters never hold a byte that looks
// like a separator, and only the last part is used, so no document reaches
// outside the picture folder.
std::string last_part(const char *picture) {
  char ks[kPictureNameSize];
  if (strlen(picture) >= sizeof ks) return "";
  strkssm2ks(ks, picture);
  std::string part = after_last(ks, "/\\");
  if (part == "." || part == "..") return "";
  for (char &c : part)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return part;
}

bool is_kept(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

std::string encoded(const std::string &text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (is_kept(c)) {
      out += static_cast<char>(c);
    } else {
      out += '_';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string hash_of(const std::string &text) {
  uint64_t value = 14695981039346656037ull;
  for (unsigned char c : text) {
    value ^= c;
    value *= 1099511628211ull;
  }
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
  return hex;
}

// The encoded stem, its start and a hash when it is too long to be kept
// whole ("_h" never stands in an encoded text: "_" is followed by hex).
std::string bounded(const std::string &stem) {
  const std::string whole = encoded(stem);
  if (whole.size() <= kWholeNameLimit) return whole;
  std::size_t cut = kKeptStart;
  // Never inside an escape.
  while (cut > 0 && (whole[cut - 1] == '_' || (cut > 1 && whole[cut - 2] == '_'))) --cut;
  return whole.substr(0, cut) + "_h" + hash_of(stem);
}

bool copy_out(const std::string &text, char *name, std::size_t size) {
  if (text.empty() || text.size() >= size) return false;
  memcpy(name, text.c_str(), text.size() + 1);
  return true;
}

bool file_in_picture_folder(const char *name) {
  char path[2 * kRequestValueSize + kPictureNameSize];
  int n = snprintf(path, sizeof path, "%s%s/%s", Document_Root, IMAGEPath, name);
  struct stat status;
  return n > 0 && static_cast<std::size_t>(n) < sizeof path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool RvIsPictureName(const char *name) {
  const char *dot = strrchr(name, '.');
  if (dot == nullptr) return false;
  for (const char *e : kPictureExtensions)
    if (strcasecmp(dot, e) == 0) return true;
  return false;
}

bool RvPictureName(const char *picture, char *name, std::size_t size) {
  if (size > 0) name[0] = '\0';
  const std::string part = last_part(picture);
  if (part.empty() || !RvIsPictureName(part.c_str())) return false;
  const std::size_t dot = part.rfind('.');
  // The document's path in the tree, without the leading "/".
  const char *document = JDXFile;
  while (*document == '/') ++document;
  const std::string stem = std::string(document) + "/" + part.substr(0, dot);
  return copy_out(bounded(stem) + part.substr(dot), name, size);
}

bool RvFlatPictureName(const char *picture, char *name, std::size_t size) {
  if (size > 0) name[0] = '\0';
  const std::string part = last_part(picture);
  if (part.empty() || !RvIsPictureName(part.c_str())) return false;
  std::string flat = std::string(after_last(JDXFile, "/")) + part;
  char lower[kPictureNameSize];
  if (flat.size() >= sizeof lower) return false;
  memcpy(lower, flat.c_str(), flat.size() + 1);
  strlwr(lower);
  return copy_out(lower, name, size);
}

bool RvLinkedPictureName(const char *picture, char *name, std::size_t size) {
  if (!RvPictureName(picture, name, size)) return false;
  if (file_in_picture_folder(name)) return true;
  char flat[kPictureNameSize];
  if (RvFlatPictureName(picture, flat, sizeof flat) && file_in_picture_folder(flat)) return copy_out(flat, name, size);
  return true;
}
