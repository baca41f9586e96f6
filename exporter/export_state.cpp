#include "exporter/export_state.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

bool RvReadFile(const std::string &path, std::string *data) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char block[8192];
  std::size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) data->append(block, n);
  fclose(f);
  return true;
}

namespace {

std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

// ---------------------------------------------------------------------------
// The state of the last run: for each main output, the stamp of its source,
// whether it was exported whole, and every file it wrote.


std::string RvEscapeField(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char piece[4];
      snprintf(piece, sizeof piece, "%%%02X", c);
      out += piece;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string RvUnescapeField(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}


// A state that cannot be read is no state: everything is exported anew.
RvExportState RvLoadExportState(const std::string &path) {
  RvExportState state;
  std::string data;
  if (!RvReadFile(path, &data)) return state;
  std::size_t start = 0;
  bool first = true;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) break;
    std::string line = data.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kExportStateHeader) return RvExportState();
      first = false;
      continue;
    }
    std::vector<std::string> f = split_tabs(line);
    if (f.size() < 3) continue;
    RvExportRecord r;
    r.stamp = strtoull(f[0].c_str(), nullptr, 16);
    r.ok = f[1] == "1";
    for (std::size_t i = 3; i < f.size(); ++i) r.outputs.push_back(RvUnescapeField(f[i]));
    state[RvUnescapeField(f[2])] = r;
  }
  return state;
}

bool RvSaveExportState(const std::string &path, const RvExportState &state) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) return false;
  FILE *f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  fprintf(f, "%s\n", kExportStateHeader);
  for (const auto &[key, r] : state) {
    fprintf(f, "%016llx\t%d\t%s", static_cast<unsigned long long>(r.stamp), r.ok ? 1 : 0, RvEscapeField(key).c_str());
    for (const std::string &o : r.outputs) fprintf(f, "\t%s", RvEscapeField(o).c_str());
    fputc('\n', f);
  }
  bool ok = fflush(f) == 0 && !ferror(f);
  ok = fclose(f) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}
