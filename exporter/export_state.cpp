/*
 * Reads and writes the state file that OUT keeps of the last run, and holds the path and field
 * helpers it needs. Saving writes one tab-split line per record under the header, with every field
 * escaped. Loading does the reverse, and it drops each record whose key or outputs are not plain
 * paths inside OUT. RvReadBoundedFile is the size-limited reader used for the state. Saving goes
 * through a temporary file and a rename, so the file at path is either the old state or the whole
 * new one.
 */
#include "exporter/export_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exporter/export_out.h"

namespace {

// Always yields at least one field: "a\t\tb" gives "a", "", "b", and a trailing tab gives an empty
// last field.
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

// The -1 lets RvUnescapeField keep a "%" that is not followed by two hex digits as it stands.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A record's key: an output's path, or a folder of an office export (which
// has no page of its own) as its path and "/", the top as "/". Keys are
// never removed, but a gone folder's key leads to its removal when empty.
bool plain_key(const std::string &key) {
  // A folder key such as "a/b/" is checked as "a/b"; an empty key fails, because
  // RvPlainRelativePath refuses empty paths.
  if (key == "/") return true;
  if (!key.empty() && key.back() == '/') return RvPlainRelativePath(key.substr(0, key.size() - 1));
  return RvPlainRelativePath(key);
}

// One record line, or false when it names a path outside OUT.
bool parse_record(const std::string &line, std::string *key, RvExportRecord *r) {
  std::vector<std::string> f = split_tabs(line);
  if (f.size() < 3) return false;
  // A stamp with no hex digits reads as 0.
  r->stamp = strtoull(f[0].c_str(), nullptr, 16);
  // Any value other than "1" marks the record as not exported whole, so plan() schedules it again.
  r->ok = f[1] == "1";
  *key = RvUnescapeField(f[2]);
  if (!plain_key(*key)) return false;
  // One output outside OUT refuses the whole record, so none of its outputs is ever removed.
  for (std::size_t i = 3; i < f.size(); ++i) {
    r->outputs.push_back(RvUnescapeField(f[i]));
    if (!RvPlainRelativePath(r->outputs.back())) return false;
  }
  return true;
}

}  // namespace

std::string RvFileKindName(unsigned mode) {
  // A regular file falls through to the default text, which callers only reach for other kinds.
  switch (mode & S_IFMT) {
    case S_IFIFO: return "a FIFO";
    case S_IFDIR: return "a folder";
    case S_IFLNK: return "a link";
    case S_IFSOCK: return "a socket";
    case S_IFCHR:
    case S_IFBLK: return "a device";
  }
  return "not a regular file";
}

bool RvReadBoundedFile(const std::string &path, std::size_t limit, bool no_follow, std::string *data,
                       std::string *why) {
  // O_NONBLOCK makes a FIFO with no writer open at once instead of hanging; the S_ISREG check
  // below then refuses it. With O_NOFOLLOW a final link fails with ELOOP.
  const RvFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0)));
  if (!file.valid()) {
    *why = errno == ELOOP && no_follow ? "a link: not followed" : strerror(errno);
    return false;
  }
  const int fd = file.get();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file (" + RvFileKindName(st.st_mode) + ")";
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    *why = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  std::string read_so_far;
  char block[8192];
  while (true) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = strerror(errno);
      return false;
    }
    if (n == 0) break;
    read_so_far.append(block, static_cast<std::size_t>(n));
    // A file that grows while it is read stops at the limit too.
    if (read_so_far.size() > limit) {
      *why = "larger than " + std::to_string(limit) + " bytes";
      return false;
    }
  }
  // Data is appended only on success, so on any failure *data is left as it was.
  data->append(read_so_far);
  return true;
}

bool RvPlainRelativePath(const std::string &path) {
  if (path.empty() || path.size() >= PATH_MAX || path[0] == '/' || path.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  // A trailing slash leaves one last empty part, so "a/" is refused, and so is "a//b".
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::size_t length = slash - start;
    if (length == 0 || length > NAME_MAX) return false;
    if (path.compare(start, length, ".") == 0 || path.compare(start, length, "..") == 0) return false;
    start = slash + 1;
  }
  return true;
}

std::string RvEscapeField(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char piece[4];
      // For example, "50%" becomes "50%25", and a tab becomes "%09".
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
    // A "%" with fewer than two characters after it, as in "ab%4", is copied literally.
    if (text[i] == '%' && i + 2 < text.size() + 0 && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

RvExportState RvParseExportState(const std::string &data, std::size_t *refused) {
  RvExportState state;
  *refused = 0;
  std::size_t start = 0;
  bool first = true;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    // A final line without a newline is dropped, since a half-written line is not taken.
    if (end == std::string::npos) break;
    std::string line = data.substr(start, end - start);
    start = end + 1;
    if (first) {
      // A wrong header discards everything and counts nothing as refused; empty data gives an
      // empty state.
      if (line != kExportStateHeader) return RvExportState();
      first = false;
      continue;
    }
    std::string key;
    RvExportRecord r;
    if (parse_record(line, &key, &r))
      state[key] = std::move(r);
    else
      ++*refused;
  }
  return state;
}

bool RvSaveExportState(const std::string &path, const std::string &temp_folder, const RvExportState &state,
                       std::string *why) {
  std::string temp = temp_folder + "/state.XXXXXX";
  // The temp file lives in OUT's file system, so the rename below replaces path in one step.
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  FILE *f = fdopen(fd, "w");
  if (f == nullptr) {
    *why = strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  fprintf(f, "%s\n", kExportStateHeader);
  for (const auto &[key, r] : state) {
    // Sixteen hex digits, read back by strtoull with base 16 in parse_record.
    fprintf(f, "%016llx\t%d\t%s", static_cast<unsigned long long>(r.stamp), r.ok ? 1 : 0, RvEscapeField(key).c_str());
    for (const std::string &o : r.outputs) fprintf(f, "\t%s", RvEscapeField(o).c_str());
    fputc('\n', f);
  }
  bool ok = fflush(f) == 0 && !ferror(f);
  if (!ok) *why = strerror(errno);
  // fclose also closes fd; its error is kept only when no earlier error was.
  if (fclose(f) != 0 && ok) {
    ok = false;
    *why = strerror(errno);
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    *why = strerror(errno);
  }
  // On any failure the temp file is unlinked and path keeps the previous state.
  if (!ok) unlink(temp.c_str());
  return ok;
}
