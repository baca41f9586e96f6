// nph-image: sends the picture named by the request as a GIF image.
#include "cgi/about.h"
#include "picture/image_cgi.h"

namespace {

constexpr const char *kUsage =
    "usage: nph-image [--help | --version]\n"
    "A CGI program, started by the web server for each request:\n"
    "  CGI_PATH/nph-image/PATH/PICTURE  a BMP, PCX or GIF picture as GIF\n"
    "It reads no style file; see zelcgi(8).\n";

}  // namespace

int main(int argc, char **argv) {
  int status = RvAnswerCommandLine(argc, argv, "nph-image", kUsage);
  return status >= 0 ? status : RvImageMain();
}
