// jdx-export: a whole document tree as a static site (see exporter.h).
#include "exporter/exporter.h"

int main(int argc, char **argv) { return RvExportMain(argc, argv); }
