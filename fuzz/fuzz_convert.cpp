// The converter on one document, in both renderings (preformatted and
// paragraph), each with its scan pass and its output pass, compressed bodies
// included. Embedded pictures are written as the converter writes them, into
// a picture folder inside a scratch document root; the folder is emptied
// after every input, and nothing may appear beside it.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "converter/converter.h"
#include "fuzz/scratch.h"
#include "writer/output.h"

namespace {

std::string document_root() { return ScratchDir() + "/root"; }
std::string picture_folder() { return document_root() + "/images"; }

// The document root holds the picture folder and nothing else.
bool root_holds_only_pictures() {
  DIR *dir = opendir(document_root().c_str());
  if (dir == nullptr) return false;
  bool only = true;
  while (const dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "images") only = false;
  }
  closedir(dir);
  return only;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SilenceStdout();
  Expect(mkdir(document_root().c_str(), 0700) == 0 && mkdir(picture_folder().c_str(), 0700) == 0,
         "cannot make the scratch document root");
  // What RvConverterMain takes from the style file and the request.
  RvSetRequestValue(Document_Root, document_root().c_str());
  RvSetRequestValue(CGIPath, "/cgi-bin");
  RvSetRequestValue(IMAGEPath, "/images");
  RvSetRequestValue(JDXFile, "/docs/input.jdx");
  RvSetRequestValue(JDXPath, "/docs/");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = WriteScratchFile("input.jdx", data, size);
  for (const char *mode : {"", "para"}) {
    RvSetRequestValue(JDXMode, mode);
    RvHtml2Jdx(path.c_str());
  }
  Expect(root_holds_only_pictures(), "a picture was written outside the picture folder");
  EmptyFolder(picture_folder());
  return 0;
}
