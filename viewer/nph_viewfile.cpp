// nph-viewfile: shows the text file named by the request inside a page.
#include "cgi/about.h"
#include "viewer/viewer.h"

namespace {

constexpr const char *kUsage =
    "usage: nph-viewfile [--help | --version]\n"
    "A CGI program, started by the web server for each request:\n"
    "  CGI_PATH/nph-viewfile/PATH/FILE.txt  a text file inside a page\n"
    "It reads /etc/zelcgi.sty; see zelcgi(8) and zelcgi.sty(5).\n";

}  // namespace

int main(int argc, char **argv) {
  int status = RvAnswerCommandLine(argc, argv, "nph-viewfile", kUsage);
  return status >= 0 ? status : RvViewerMain();
}
