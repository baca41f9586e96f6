// What OUT remembers of the last run (OUT/.jdx-export.state): for each main
// output, the stamp of its source, whether it was exported whole, and every
// file it wrote. One line a record, fields apart by tabs, each field with
// "%", tab, CR and LF written as "%XX".
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The first line of the state; it also stands for the pages' format, so a
// new one rewrites every page.
constexpr const char *kExportStateHeader = "jdx-export state 1";

struct RvExportRecord {
  uint64_t stamp = 0;
  bool ok = false;
  std::vector<std::string> outputs;
};
using RvExportState = std::map<std::string, RvExportRecord>;

// A state that cannot be read is no state: everything is exported anew.
RvExportState RvLoadExportState(const std::string &path);
// Written beside path and renamed into place; false when it could not be.
bool RvSaveExportState(const std::string &path, const RvExportState &state);

// The whole file appended to data; false when it cannot be opened.
bool RvReadFile(const std::string &path, std::string *data);

// "%", tab, CR and LF as "%XX", and back.
std::string RvEscapeField(const std::string &text);
std::string RvUnescapeField(const std::string &text);
