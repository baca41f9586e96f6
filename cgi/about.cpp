/*
 * Answers --version with the name and ZEL_VERSION, or --help with the usage text, returning 0;
 * every other case returns -1.
 */
#include "cgi/about.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int RvAnswerCommandLine(int argc, char **argv, const char *name, const char *usage) {
  if (std::getenv("GATEWAY_INTERFACE") != nullptr || argc < 2) return -1;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", name, ZEL_VERSION);
    return 0;
  }
  if (usage != nullptr && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  return -1;
}
