// The row icons of exported listings, written into the export's own icon
// folder: a static copy cannot count on the web server's icons.
#pragma once
#include <cstddef>

struct RvIcon {
  const char *name;   // "folder.gif"
  std::size_t size;
  const char *bytes;  // a GIF
};

extern const RvIcon RvExportIcons[];
extern const int RvExportIconCount;

// The export's icon folder, relative to OUT.
constexpr const char *kIconFolder = "jdx_icons";
