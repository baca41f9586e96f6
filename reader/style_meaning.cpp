#include "reader/style_meaning.h"

#include <cstring>

namespace {

// Style name keys, tried in order; the first found in a style's name gives
// its tag.
struct StyleKey {
  const char *key;
  const char *tag;
};

constexpr StyleKey kStyleKeys[] = {
    {"HR", "HR"},
    {"H1", "H1"}, {"H2", "H2"}, {"H3", "H3"}, {"H4", "H4"}, {"H5", "H5"}, {"H6", "H6"},
    {"DT", "DT"},
    {"ADDRESS", "ADDRESS"},
    {"DD", "DD"},
    {"ULI1", "ULI1"}, {"ULI2", "ULI2"}, {"ULI3", "ULI3"}, {"ULI4", "ULI4"},  // unordered list items
    {"ULI5", "ULI5"}, {"ULI6", "ULI6"}, {"ULI7", "ULI7"},
    {"OLI1", "OLI1"}, {"OLI2", "OLI2"}, {"OLI3", "OLI3"}, {"OLI4", "OLI4"},  // ordered list items
    {"OLI5", "OLI5"}, {"OLI6", "OLI6"}, {"OLI7", "OLI7"},
    {"PRE", "PRE"},
    {"BLOCKQUOTE", "BLOCKQUOTE"},
    {"DFN", "DFN"}, {"EM", "EM"}, {"STRONG", "STRONG"}, {"CITE", "CITE"},
    {"CODE", "CODE"}, {"KBD", "KBD"}, {"SAMP", "SAMP"}, {"VAR", "VAR"},
    {"\xAF\xA2", "MATH"},  // the Johab syllable for "formula"
};

}  // namespace

const char *RvStyleTag(const char *name) {
  for (const StyleKey &k : kStyleKeys)
    if (strstr(name, k.key) != nullptr) return k.tag;
  return "";
}

int RvHeadingLevel(const char *tag) {
  if (tag[0] == 'H' && tag[1] >= '1' && tag[1] <= '6' && tag[2] == '\0') return tag[1] - '0';
  return 0;
}

int RvListLevel(const char *tag) {
  if ((strncmp(tag, "ULI", 3) == 0 || strncmp(tag, "OLI", 3) == 0) && tag[3] >= '1' && tag[3] <= '9')
    return tag[3] - '0';
  return 0;
}

bool RvListOrdered(const char *tag) { return RvListLevel(tag) != 0 && tag[0] == 'O'; }
