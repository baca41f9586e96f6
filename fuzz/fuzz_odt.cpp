// The bridge on one document: an OpenDocument package built in memory
// through libodfgen and libzip, both passes of the reader, compressed bodies
// included. A document that converts must give a package whose first member
// is the stored mimetype.
#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/odf_package.h"
#include "fuzz/scratch.h"

namespace {

// Offsets in a zip file's first local header: the name's length and the name.
constexpr size_t kNameLengthAt = 26;
constexpr size_t kNameAt = 30;
constexpr const char kMimetype[] = "mimetype";

bool starts_with_mimetype(const std::string &zip) {
  if (zip.size() < kNameAt + sizeof kMimetype - 1 || zip.compare(0, 4, "PK\x03\x04") != 0) return false;
  size_t length = static_cast<unsigned char>(zip[kNameLengthAt]) | static_cast<unsigned char>(zip[kNameLengthAt + 1]) << 8;
  return length == sizeof kMimetype - 1 && zip.compare(kNameAt, length, kMimetype) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SilenceStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string package;
  BridgeResult result = BridgeBuildMemory(data, size, kFormatOdt, &package);
  if (result.outcome != kBridgeFailed) Expect(starts_with_mimetype(package), "a package without its mimetype first");
  return 0;
}
