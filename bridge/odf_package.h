// Whole output files from a conversion: a packaged OpenDocument text, its
// flat XML form, or the plain text.
#pragma once
#include <string>

#include "bridge/bridge.h"

enum BridgeFormat { kFormatOdt, kFormatFodt, kFormatTxt };

// The format named by an option value ("odt", "fodt", "txt"); false for
// any other name.
bool BridgeFormatNamed(const char *name, BridgeFormat *format);
// The file name extension of a format, with its point.
const char *BridgeFormatExtension(BridgeFormat format);

// Converts the document at path into the bytes of a file of the format.
// The output is meaningful unless the outcome is kBridgeFailed.
BridgeResult BridgeBuildFile(const char *path, BridgeFormat format, std::string *output,
                             const BridgeOptions &options = BridgeOptions());
// The same for a document in memory.
BridgeResult BridgeBuildMemory(const unsigned char *data, size_t size, BridgeFormat format, std::string *output,
                               const BridgeOptions &options = BridgeOptions());

// A zip package of OpenDocument: "mimetype" first and stored, then each
// member deflated, then a manifest listing every member but "mimetype" and
// the manifest itself. False when the zip library fails.
struct PackageMember {
  std::string name;
  std::string data;
  std::string media_type;
};
bool BridgeZipPackage(const std::string &mimetype, const std::vector<PackageMember> &members, std::string *zip);
