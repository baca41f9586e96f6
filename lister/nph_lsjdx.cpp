// nph-lsjdx: lists the directory named by the request.
#include "cgi/about.h"
#include "lister/lister.h"

namespace {

constexpr const char *kUsage =
    "usage: nph-lsjdx [--help | --version]\n"
    "A CGI program, started by the web server for each request:\n"
    "  CGI_PATH/nph-lsjdx/PATH/FOLDER/[?mode=para]  a folder as a listing\n"
    "It reads /etc/zelcgi.sty; see zelcgi(8) and zelcgi.sty(5).\n";

}  // namespace

int main(int argc, char **argv) {
  int status = RvAnswerCommandLine(argc, argv, "nph-lsjdx", kUsage);
  // A non-negative status from RvAnswerCommandLine ends the program with that status; only a
  // negative one goes on to RvListerMain, whose result becomes the exit status.
  return status >= 0 ? status : RvListerMain();
}
