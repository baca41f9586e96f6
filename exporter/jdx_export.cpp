// jdx-export: a whole document tree as a static site (see exporter.h).
#include "cgi/about.h"
#include "exporter/exporter.h"

int main(int argc, char **argv) {
  // Its own option reader answers --help.
  int status = RvAnswerCommandLine(argc, argv, "jdx-export", nullptr);
  return status >= 0 ? status : RvExportMain(argc, argv);
}
