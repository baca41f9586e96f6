// nph-viewfile: shows the text file named by the request inside a page.
#include "viewer/viewer.h"

int main() { return RvViewerMain(); }
