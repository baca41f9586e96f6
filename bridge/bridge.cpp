// A conversion: the scan pass keeps the stored pictures and loads the
// hyperlink table, the output pass drives the text interface.
#include "bridge/bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bridge/bridge_state.h"
#include "reader/container.h"
#include "reader/jdxml.h"

namespace {

struct FileCloser {
  void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The scan pass leaves the interface null, so the writer functions write nothing. The reader is
// told to keep embedded pictures, read the trailing info and load the hyperlink table, and to skip
// character output.
void set_scan_pass() {
  Doc.out = nullptr;
  RvOutPutEmbeddedPicture = 1;
  OutPutRearInfo = 1;
  ScanHyperTextInfo = 1;
  OutPutCharInfo = 0;
  RvOutPutSummaryInfo = 0;
}

// The output pass hands over the interface and turns the scan-only work off. RvOutPutSummaryInfo
// keeps the 0 that the scan pass set.
void set_output_pass(librevenge::RVNGTextInterface *out) {
  Doc.out = out;
  RvOutPutEmbeddedPicture = 0;
  OutPutRearInfo = 0;
  ScanHyperTextInfo = 0;
  OutPutCharInfo = 1;
}

BridgeResult convert_stream(FILE *stream, librevenge::RVNGTextInterface *out, const BridgeOptions &options,
                            const std::string &folder, const std::string &name) {
  // Doc is reset before and after each conversion, so pictures, losses, fonts and link counters
  // never carry from one call to the next.
  Doc = BridgeDocument();
  Doc.options = options;
  Doc.folder = folder;
  Doc.document_name = name;
  BridgeResult result;
  set_scan_pass();
  int scanned = ConvertJdx2JDXML(stream);
  // The output pass reads the same stream again from its start, so a failed rewind counts as a
  // failed scan. Doc.version stays 0 unless the header signature was recognised, and that picks
  // which of the two messages is reported.
  if (!scanned || fseek(stream, 0, SEEK_SET) != 0) {
    result.losses.push_back(Doc.version == 0 ? "not a JDX document" : "the document is damaged or cut short");
    RvFreeHyperText();
    Doc = BridgeDocument();
    return result;
  }
  set_output_pass(out);
  int converted = ConvertJdx2JDXML(stream);
  // A reading that stops half way still leaves a whole document behind.
  BridgeFinishDocument();
  RvFreeHyperText();
  result.losses = Doc.losses;
  // A read that stops early fails even though output was driven. Otherwise any recorded loss makes
  // the result lossy: one picture not found gives one loss and kBridgeLossy.
  if (!converted) {
    result.losses.push_back("the document could not be read to its end");
    result.outcome = kBridgeFailed;
  } else {
    result.outcome = result.losses.empty() ? kBridgeWhole : kBridgeLossy;
  }
  Doc = BridgeDocument();
  return result;
}

}  // namespace

void BridgeLoss(const std::string &what) { Doc.losses.push_back(what); }

// Names from every table are merged in first-seen order, without empty names or repeats.
std::vector<std::string> BridgeDocumentFonts() {
  std::vector<std::string> names;
  for (const auto &table : Doc.fonts)
    for (const std::string &name : table)
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

BridgeResult BridgeConvertFile(const char *path, librevenge::RVNGTextInterface *out, const BridgeOptions &options) {
  BridgeResult result;
  struct stat st;
  if (stat(path, &st) != 0) {
    result.losses.push_back("no such file");
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.losses.push_back("not a regular file");
    return result;
  }
  File f(fopen(path, "rb"));
  if (!f) {
    result.losses.push_back("cannot be read");
    return result;
  }
  // The folder keeps its final slash: "docs/a.jdx" gives folder "docs/" and name "a.jdx"; "a.jdx"
  // gives folder "" and name "a.jdx". path + folder.size() points at the file name.
  std::string folder = path;
  size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "" : folder.substr(0, slash + 1);
  return convert_stream(f.get(), out, options, folder, path + folder.size());
}

BridgeResult BridgeConvertMemory(const unsigned char *data, size_t size, librevenge::RVNGTextInterface *out,
                                 const BridgeOptions &options) {
  BridgeResult result;
  // Empty input is refused before fmemopen, and the outcome keeps its default kBridgeFailed.
  if (size == 0) {
    result.losses.push_back("not a JDX document");
    return result;
  }
  File f(fmemopen(const_cast<unsigned char *>(data), size, "rb"));
  if (!f) {
    result.losses.push_back("cannot be read");
    return result;
  }
  // With no folder or name, linked pictures are searched in the current directory. In the picture
  // folder they are searched under their own name only.
  return convert_stream(f.get(), out, options, "", "");
}
