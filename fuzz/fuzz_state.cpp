// The exporter's state reader on one state file: OUT/.jdx-export.state lies
// where others may write, and every path it yields is one the exporter may
// remove. Each must be a plain path inside OUT, and a state written back and
// read again must give the same records.
#include <cstdint>
#include <string>

#include "exporter/export_state.h"
#include "fuzz/scratch.h"

namespace {

// Checked here apart from the reader's own rule.
bool inside_out(const std::string &path) {
  if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

// A record's name: an output's path, or a folder of an office export (which
// has no page) as its path and "/", the top as "/".
bool key_inside_out(const std::string &key) {
  if (key == "/") return true;
  if (!key.empty() && key.back() == '/') return inside_out(key.substr(0, key.size() - 1));
  return inside_out(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  std::size_t refused = 0;
  const RvExportState state = RvParseExportState(bytes, &refused);
  for (const auto &[key, record] : state) {
    Expect(key_inside_out(key), "a record's name leads out of OUT");
    for (const std::string &output : record.outputs) Expect(inside_out(output), "an output leads out of OUT");
  }
  std::string why;
  Expect(RvSaveExportState(ScratchDir() + "/state", ScratchDir(), state, &why), "the state cannot be written back");
  std::string again;
  Expect(RvReadBoundedFile(ScratchDir() + "/state", kExportStateLimit, true, &again, &why), "the state cannot be read");
  std::size_t refused_again = 0;
  const RvExportState round = RvParseExportState(again, &refused_again);
  Expect(refused_again == 0, "a record written back is refused");
  Expect(round.size() == state.size(), "records lost on the way back");
  for (const auto &[key, record] : state) {
    auto found = round.find(key);
    Expect(found != round.end() && found->second.outputs == record.outputs && found->second.ok == record.ok &&
               found->second.stamp == record.stamp,
           "a record changed on the way back");
  }
  return 0;
}
