/*
 * Turns outline codes and hyperlink targets into what writers show: a dotted number string for an
 * outline code, tests on a target's form, and a target's trailing document name.
 */
#include "reader/shown_text.h"

#include <strings.h>

#include <cstring>

std::string RvOutlineNumberText(const OutLineCode *v20, const OutLineCode21 *v21) {
  if (v20 == nullptr && v21 == nullptr) return "";
  const unsigned kind = v20 != nullptr ? v20->kind : v21->kind;
  int level = v20 != nullptr ? v20->level : v21->level;
  const uint16_t *numbers = v20 != nullptr ? v20->numbers : v21->numbers;
  if (kind != 1) return "";
  if (level > 6) level = 6;  // seven numbers are kept
  std::string text;
  // Level counts from 0, so level + 1 numbers are written; level 2 with numbers 3, 0, 2 gives
  // "3.1.2.", the zero showing as 1.
  for (int k = 0; k <= level; ++k) text += std::to_string(numbers[k] == 0 ? 1 : numbers[k]) + ".";
  return text;
}

bool RvIsMailtoTarget(const char *target) { return strncasecmp(target, "MAILTO", 6) == 0; }

bool RvIsLocalFileTarget(const char *target) {
  return (strchr(target, ':') != nullptr || strchr(target, '|') != nullptr) && strstr(target, "://") == nullptr &&
         !RvIsMailtoTarget(target);
}

const char *RvTargetDocumentName(const char *target) {
  const char *name = target;
  for (const char *p = target + 1; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return target[0] == '\0' ? target : name;
}
