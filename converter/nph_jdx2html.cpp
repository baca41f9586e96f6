// nph-jdx2html: converts the JDX document named by the request to an HTML page.
#include "cgi/about.h"
#include "converter/converter.h"

namespace {

constexpr const char *kUsage =
    "usage: nph-jdx2html [--help | --version]\n"
    "A CGI program, started by the web server for each request:\n"
    "  CGI_PATH/nph-jdx2html/PATH/DOCUMENT.jdx[?mode=para]  a document as a page\n"
    "It reads /etc/zelcgi.sty; see zelcgi(8) and zelcgi.sty(5).\n";

}  // namespace

int main(int argc, char **argv) {
  int status = RvAnswerCommandLine(argc, argv, "nph-jdx2html", kUsage);
  return status >= 0 ? status : RvConverterMain();
}
