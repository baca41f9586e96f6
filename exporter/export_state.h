// What OUT remembers of the last run (OUT/.jdx-export.state): for each main
// output, the stamp of its source, whether it was exported whole, and every
// file it wrote. One line a record, fields apart by tabs, each field with
// "%", tab, CR and LF written as "%XX".
//
// The file lies in OUT, where others may write: it is read as outside
// input. Only records whose every path is a plain path inside OUT (relative,
// no "." or ".." part, no empty part) are taken; the others are counted and
// never acted on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The first line of the state; it also stands for the pages' format, so a
// new one rewrites every page.
constexpr const char *kExportStateHeader = "jdx-export state 1";

// The largest state read: some 2 million files.
constexpr std::size_t kExportStateLimit = 256u << 20;

struct RvExportRecord {
  uint64_t stamp = 0;
  bool ok = false;
  std::vector<std::string> outputs;
};
using RvExportState = std::map<std::string, RvExportRecord>;

// The records of a state file's bytes. Records naming a path that is not a
// plain path inside OUT are left out and counted in *refused. Bytes with
// another first line are no state.
RvExportState RvParseExportState(const std::string &data, std::size_t *refused);

// Writes the state into a temporary file in temp_folder (inside OUT's file
// system) and renames it to path; false, with why, when it could not be.
bool RvSaveExportState(const std::string &path, const std::string &temp_folder, const RvExportState &state,
                       std::string *why);

// A path relative to OUT that leads inside it whatever is on the disk: not
// empty, not absolute, no empty, "." or ".." part, no NUL, every part a
// file name's length at most.
bool RvPlainRelativePath(const std::string &path);

// Reads the whole of a regular file of at most limit bytes. It is opened
// without blocking (a FIFO answers at once), and a link is refused when
// no_follow. False, with why, for anything else: "Permission denied", "not
// a regular file (a FIFO)", "larger than 1048576 bytes".
bool RvReadBoundedFile(const std::string &path, std::size_t limit, bool no_follow, std::string *data,
                       std::string *why);

// What a file that is not a regular file is, for messages: "a FIFO",
// "a folder", "a link", "a socket", "a device".
std::string RvFileKindName(unsigned mode);

// "%", tab, CR and LF as "%XX", and back.
std::string RvEscapeField(const std::string &text);
std::string RvUnescapeField(const std::string &text);
