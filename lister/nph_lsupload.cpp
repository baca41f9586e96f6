// nph-lsupload: lists the upload directory named by the style file.
#include "cgi/about.h"
#include "lister/lister.h"

namespace {

constexpr const char *kUsage =
    "usage: nph-lsupload [--help | --version]\n"
    "A CGI program, started by the web server for each request:\n"
    "  CGI_PATH/nph-lsupload/PATH/  the upload area (UPLOAD_PATH) as a listing\n"
    "It reads /etc/zelcgi.sty; see zelcgi(8) and zelcgi.sty(5).\n";

}  // namespace

int main(int argc, char **argv) {
  int status = RvAnswerCommandLine(argc, argv, "nph-lsupload", kUsage);
  return status >= 0 ? status : RvUploadListerMain();
}
