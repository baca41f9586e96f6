// Names from outside: a document's path in the tree, a NUL byte, and the
// name of a picture it stores; or a file name of a listed folder (the whole
// input). A published picture name holds only letters, digits, "-" and "_"
// and one dot before ".gif", ".bmp" or ".pcx"; a name's page text holds no
// markup character and fits the room the lister gives it.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/scratch.h"
#include "lister/link_text.h"
#include "writer/output.h"
#include "writer/picture_names.h"

namespace {

bool is_safe_picture_name(const char *name) {
  const char *dot = strchr(name, '.');
  if (dot == nullptr || strchr(dot + 1, '.') != nullptr || dot == name) return false;
  if (strcmp(dot, ".gif") != 0 && strcmp(dot, ".bmp") != 0 && strcmp(dot, ".pcx") != 0) return false;
  for (const char *p = name; p < dot; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  }
  return strlen(name) < 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  const std::string whole = input.substr(0, input.find('\0'));
  if (whole.size() < 512) {
    char text[RvLinkTextSize(512)];
    Expect(RvNameText(whole.c_str(), text, sizeof text) >= 0, "a name's text does not fit its room");
    Expect(strpbrk(text, "<>\"") == nullptr, "a name's text holds markup");
  }
  const std::size_t split = input.find('\0');
  if (split == std::string::npos) return 0;
  std::string picture = input.substr(split + 1);
  picture.resize(picture.find('\0') == std::string::npos ? picture.size() : picture.find('\0'));
  RvSetRequestValue(JDXFile, whole.c_str());
  char name[512];
  if (RvPictureName(picture.c_str(), name, sizeof name))
    Expect(is_safe_picture_name(name), "a published picture name is not a safe picture name");
  return 0;
}
