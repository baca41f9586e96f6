#include "installer/archive/tar.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "installer/archive/container.h"
#include "installer/archive/utilvfs.h"

namespace {

// Header fields: offset and width.
struct Field {
  int offset, width;
};
constexpr Field kName{0, 100}, kMode{100, 8}, kUid{108, 8}, kGid{116, 8}, kSize{124, 12},
    kMtime{136, 12}, kChecksum{148, 8}, kLinkName{157, 100}, kMagic{257, 8}, kUname{265, 32},
    kGname{297, 32}, kDevMajor{329, 8}, kDevMinor{337, 8}, kPrefix{345, 155}, kAtime{345, 12},
    kCtime{357, 12};
constexpr int kTypeFlag = 156;
constexpr int kSparseExtended = 482;  // old sparse header: more maps follow
constexpr int kSparseExtensionFlag = 504;

// Longest long name or extended header kept; a longer one is skipped.
constexpr int64_t kMaxLongName = 65536;
constexpr int64_t kMaxExtendedHeader = 1 << 20;

// Small reads (headers, the data of small files) come from a window of the
// file, so that an archive of many small members costs few system calls;
// large reads go straight to the file.
class PlainSource : public ArchiveSource {
 public:
  PlainSource(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~PlainSource() override { close(fd_); }
  ssize_t read_at(int64_t offset, void *buffer, size_t n) override {
    if (n >= sizeof window_ / 2) return pread_all(offset, buffer, n);
    if (offset < window_start_ || offset + static_cast<int64_t>(n) > window_start_ + window_length_) {
      const ssize_t got = pread_all(offset, window_, sizeof window_);
      if (got <= 0) return got;
      window_start_ = offset;
      window_length_ = got;
    }
    const size_t available = static_cast<size_t>(window_start_ + window_length_ - offset);
    const size_t count = std::min(n, available);
    memcpy(buffer, window_ + (offset - window_start_), count);
    return static_cast<ssize_t>(count);
  }
  bool has_bytes(int64_t offset, int64_t n) override { return n <= size_ - offset; }

 private:
  ssize_t pread_all(int64_t offset, void *buffer, size_t n) {
    ssize_t got;
    do {
      got = pread(fd_, buffer, n, offset);
    } while (got < 0 && errno == EINTR);
    return got;
  }
  int fd_;
  int64_t size_;
  char window_[65536];
  int64_t window_start_ = 0;
  int64_t window_length_ = 0;
};

class GzipSource : public ArchiveSource {
 public:
  explicit GzipSource(gzFile gz) : gz_(gz) {}
  ~GzipSource() override { gzclose(gz_); }
  ssize_t read_at(int64_t offset, void *buffer, size_t n) override {
    if (!seek(offset)) return -1;
    const int got = gzread(gz_, buffer, static_cast<unsigned>(std::min<size_t>(n, INT_MAX)));
    if (got > 0) position_ += got;
    return got;
  }
  bool has_bytes(int64_t offset, int64_t n) override {
    char scratch[8192];
    while (n > 0) {
      const ssize_t got = read_at(offset, scratch, static_cast<size_t>(std::min<int64_t>(n, sizeof scratch)));
      if (got <= 0) return false;
      offset += got;
      n -= got;
    }
    return true;
  }

 private:
  // zlib seeks forward by decompressing, backward by starting over.
  bool seek(int64_t offset) {
    if (offset == position_) return true;
    if (gzseek(gz_, offset, SEEK_SET) != offset) return false;
    position_ = offset;
    return true;
  }
  gzFile gz_;
  int64_t position_ = 0;
};

std::string fixed_text(const char *field, int width) {
  return std::string(field, strnlen(field, static_cast<size_t>(width)));
}

bool number_at(const char *h, Field f, int64_t *value) { return tar_number(h + f.offset, f.width, value); }

// Base-256: the first byte 0x80 (positive) or 0xFF (negative), the rest a
// big-endian two's complement number that must fit in 64 bits.
bool base256(const unsigned char *field, int width, int64_t *value) {
  const bool negative = field[0] == 0xFF;
  if (field[0] != 0x80 && !negative) return false;
  const unsigned char fill = negative ? 0xFF : 0x00;
  uint64_t bits = 0;
  for (int i = 1; i < width; ++i) {
    if (i < width - 8 && field[i] != fill) return false;
    bits = bits << 8 | field[i];
  }
  if (width <= 8 && negative) bits |= ~uint64_t{0} << (8 * (width - 1));
  const int64_t signed_bits = static_cast<int64_t>(bits);
  if (negative != (signed_bits < 0)) return false;
  *value = signed_bits;
  return true;
}

// User and group names are looked up once each: the databases are files.
uid_t owner_of(const std::string &name, uid_t fallback) {
  static std::map<std::string, uid_t> known;
  auto found = known.find(name);
  if (found != known.end()) return found->second;
  const struct passwd *pw = getpwnam(name.c_str());
  return known[name] = pw ? pw->pw_uid : fallback;
}

gid_t group_of(const std::string &name, gid_t fallback) {
  static std::map<std::string, gid_t> known;
  auto found = known.find(name);
  if (found != known.end()) return found->second;
  const struct group *gr = getgrnam(name.c_str());
  return known[name] = gr ? gr->gr_gid : fallback;
}

// What 'L', 'K' and 'x' records say about the member that follows them.
struct Pending {
  bool has_name = false, has_link = false, has_size = false, has_mtime = false;
  bool name_too_long = false;
  std::string name, link;
  int64_t size = 0, mtime = 0;
};

bool parse_decimal(const std::string &text, bool allow_fraction, int64_t *value) {
  size_t i = 0;
  bool negative = false;
  if (allow_fraction && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  const size_t first = i;
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (text[i] - '0');
  }
  if (i == first) return false;
  if (i < text.size()) {
    if (!allow_fraction || text[i] != '.') return false;
    for (++i; i < text.size(); ++i)
      if (text[i] < '0' || text[i] > '9') return false;
  }
  *value = negative ? -v : v;
  return true;
}

// Records "LEN key=value\n" of a pax extended header.
bool parse_pax(const std::string &data, Pending &pending) {
  size_t at = 0;
  while (at < data.size()) {
    if (data[at] == '\0') break;  // padding
    size_t space = data.find(' ', at);
    if (space == std::string::npos) return false;
    int64_t length = 0;
    if (!parse_decimal(data.substr(at, space - at), false, &length)) return false;
    if (length <= static_cast<int64_t>(space - at) + 1 || static_cast<uint64_t>(length) > data.size() - at)
      return false;
    const size_t end = at + static_cast<size_t>(length);
    if (data[end - 1] != '\n') return false;
    const std::string record = data.substr(space + 1, end - 1 - (space + 1));
    const size_t equals = record.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = record.substr(0, equals), value = record.substr(equals + 1);
    if (key == "path") {
      pending.has_name = true;
      pending.name = value;
    } else if (key == "linkpath") {
      pending.has_link = true;
      pending.link = value;
    } else if (key == "size") {
      if (!parse_decimal(value, false, &pending.size)) return false;
      pending.has_size = true;
    } else if (key == "mtime") {
      if (!parse_decimal(value, true, &pending.mtime)) return false;
      pending.has_mtime = true;
    }
    at = end;
  }
  return true;
}

class TarReader {
 public:
  TarReader(Archive &archive, ArchiveSource &source) : archive_(archive), source_(source) {}
  // True when the archive was read to its end.
  bool read();

 private:
  bool fail();
  bool read_data(int64_t offset, int64_t size, int64_t limit, std::string *out);
  bool skip_sparse_maps();
  bool add_member(const char *h, char type, int64_t size, int64_t data_offset);
  std::string member_name(const char *h) const;

  Archive &archive_;
  ArchiveSource &source_;
  int64_t offset_ = 0;
  Pending pending_;
};

bool TarReader::fail() {
  if (offset_ == 0)
    vfs_message(" Error ", "Hmm,...\n%s\ndoesn't look like a tar archive.", archive_.path.c_str());
  return false;
}

// The data of a special record; out is left empty when it is over limit.
bool TarReader::read_data(int64_t offset, int64_t size, int64_t limit, std::string *out) {
  out->clear();
  if (size > limit) return source_.has_bytes(offset, size);
  out->resize(static_cast<size_t>(size));
  int64_t done = 0;
  while (done < size) {
    const ssize_t got = source_.read_at(offset + done, &(*out)[static_cast<size_t>(done)],
                                        static_cast<size_t>(size - done));
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

bool TarReader::skip_sparse_maps() {
  unsigned char record[kTarRecord];
  for (;;) {
    if (source_.read_at(offset_, record, kTarRecord) != static_cast<ssize_t>(kTarRecord)) return false;
    offset_ += kTarRecord;
    if (!record[kSparseExtensionFlag]) return true;
  }
}

// Names are C strings wherever they come from: a pax value stops at a NUL.
std::string up_to_nul(const std::string &text) { return text.substr(0, strlen(text.c_str())); }

std::string TarReader::member_name(const char *h) const {
  if (pending_.has_name) return up_to_nul(pending_.name);
  std::string name = fixed_text(h + kName.offset, kName.width);
  const bool posix = memcmp(h + kMagic.offset, "ustar\0" "00", 8) == 0;
  if (posix && h[kPrefix.offset]) name = fixed_text(h + kPrefix.offset, kPrefix.width) + "/" + name;
  return name;
}

bool TarReader::read() {
  unsigned char record[kTarRecord];
  for (;;) {
    const ssize_t got = source_.read_at(offset_, record, kTarRecord);
    if (got == 0) return true;  // end of file
    if (got != static_cast<ssize_t>(kTarRecord)) return fail();
    unsigned sum = 0;
    for (size_t i = 0; i < kTarRecord; ++i)
      if (i < static_cast<size_t>(kChecksum.offset) || i >= static_cast<size_t>(kChecksum.offset + kChecksum.width))
        sum += record[i];
    if (sum == 0) return true;  // end-of-archive block
    if (!tar_checksum_ok(record)) return fail();

    const char *h = reinterpret_cast<const char *>(record);
    const char type = h[kTypeFlag];
    int64_t size = 0;
    if (!number_at(h, kSize, &size) || size < 0) return fail();
    if (pending_.has_size && type != 'L' && type != 'K' && type != 'x' && type != 'g') size = pending_.size;
    if (type == '1' || type == '5') size = 0;
    if (size > INT64_MAX - 2 * static_cast<int64_t>(kTarRecord) - offset_) return fail();
    const int64_t data_offset = offset_ + static_cast<int64_t>(kTarRecord);

    std::string data;
    switch (type) {
      case 'L':
      case 'K':
      case 'x':
        if (!read_data(data_offset, size, type == 'x' ? kMaxExtendedHeader : kMaxLongName, &data)) return fail();
        if (type == 'x') {
          if (size > kMaxExtendedHeader) {
            pending_.name_too_long = true;
          } else if (!parse_pax(data, pending_)) {
            return fail();
          }
        } else if (size > kMaxLongName) {
          pending_.name_too_long = true;
        } else {
          data.resize(strnlen(data.data(), data.size()));
          (type == 'L' ? pending_.has_name : pending_.has_link) = true;
          (type == 'L' ? pending_.name : pending_.link) = data;
        }
        break;
      default: {
        int64_t start = data_offset;
        if (type == 'S' && record[kSparseExtended]) {
          // Old sparse members carry more map records before their data.
          offset_ = data_offset;
          if (!skip_sparse_maps()) return fail();
          start = offset_;
          offset_ -= static_cast<int64_t>(kTarRecord);
        }
        if (!source_.has_bytes(start, size)) return fail();
        if (type != 'g') {
          if (!add_member(h, type, size, start)) return fail();
          pending_ = Pending();
        }
        break;
      }
    }
    const int64_t data_start = offset_ + static_cast<int64_t>(kTarRecord);
    offset_ = data_start + (size + static_cast<int64_t>(kTarRecord) - 1) / static_cast<int64_t>(kTarRecord) *
                               static_cast<int64_t>(kTarRecord);
  }
}

// False only for a header whose numbers are not valid; a member that is
// skipped still lets the archive go on.
bool TarReader::add_member(const char *h, char type, int64_t size, int64_t data_offset) {
  int64_t mode = 0, uid = 0, gid = 0, mtime = 0, major = 0, minor = 0, atime = 0, ctime = 0;
  if (!number_at(h, kMode, &mode) || !number_at(h, kUid, &uid) || !number_at(h, kGid, &gid) ||
      !number_at(h, kMtime, &mtime) || !number_at(h, kDevMajor, &major) || !number_at(h, kDevMinor, &minor))
    return false;
  const bool extended = memcmp(h + kMagic.offset, "ustar  \0", 8) == 0;
  const bool posix = memcmp(h + kMagic.offset, "ustar\0" "00", 8) == 0;
  // The extended format keeps access and change times where POSIX keeps
  // the name prefix.
  if (extended && (!number_at(h, kAtime, &atime) || !number_at(h, kCtime, &ctime))) return false;
  if (pending_.has_mtime) mtime = pending_.mtime;

  const std::string stored = member_name(h);
  if (pending_.name_too_long) {
    fprintf(stderr, "Skipping %s: its full name is too long\n", stored.c_str());
    return true;
  }
  if (type == 'S' || type == 'M' || type == 'V') {
    if (type != 'V') fprintf(stderr, "Skipping %s: sparse and multi-volume members are not supported\n", stored.c_str());
    return true;
  }
  // No member leaves the destination: leading slashes go, ".." is refused.
  std::string name = stored;
  name.erase(0, name.find_first_not_of('/') == std::string::npos ? name.size() : name.find_first_not_of('/'));
  const std::string padded = "/" + name + "/";
  if (padded.find("/../") != std::string::npos) {
    fprintf(stderr, "Skipping %s: its name contains \"..\"\n", stored.c_str());
    return true;
  }

  mode_t kind = S_IFREG;
  switch (type) {
    case '2': kind = S_IFLNK; break;
    case '3': kind = S_IFCHR; break;
    case '4': kind = S_IFBLK; break;
    case '5': case 'D': kind = S_IFDIR; break;
    case '6': kind = S_IFIFO; break;
    case '0': case '\0':
      if (!name.empty() && name.back() == '/') kind = S_IFDIR;  // the oldest archives mark directories so
      break;
    default: break;
  }
  const std::string canonical = canonical_path(name);
  const bool at_root = canonical == ".";
  if (at_root) {
    if (kind != S_IFDIR) fprintf(stderr, "Skipping %s: it names the archive's root\n", stored.c_str());
    return true;
  }

  ArchiveEntry *entry = archive_.make_entry(canonical);
  if (kind != S_IFDIR) {
    entry->children.clear();
    entry->by_name.clear();
  }
  entry->mode = kind | (static_cast<mode_t>(mode) & 07777);
  entry->link = type == '1' ? LinkKind::kHard : type == '2' ? LinkKind::kSymbolic : LinkKind::kNone;
  if (entry->link == LinkKind::kHard) entry->mode = S_IFREG | (static_cast<mode_t>(mode) & 07777);
  entry->link_target = entry->link == LinkKind::kNone ? std::string()
                       : pending_.has_link              ? up_to_nul(pending_.link)
                                                        : fixed_text(h + kLinkName.offset, kLinkName.width);
  entry->uid = static_cast<uid_t>(uid);
  entry->gid = static_cast<gid_t>(gid);
  if ((extended || posix) && h[kUname.offset])
    entry->uid = owner_of(fixed_text(h + kUname.offset, kUname.width), entry->uid);
  if ((extended || posix) && h[kGname.offset])
    entry->gid = group_of(fixed_text(h + kGname.offset, kGname.width), entry->gid);
  // Numbers from the header may be anything: combined without overflow.
  entry->rdev = static_cast<dev_t>(static_cast<uint64_t>(major) * 256 + static_cast<uint64_t>(minor));
  entry->size = kind == S_IFREG && entry->link == LinkKind::kNone ? size : 0;
  entry->mtime = mtime;
  entry->atime = atime;
  entry->ctime = ctime;
  entry->data_offset = data_offset;
  return true;
}

}  // namespace

bool tar_number(const char *field, int width, int64_t *value) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(field);
  if (bytes[0] & 0x80) return base256(bytes, width, value);
  int i = 0;
  while (i < width && field[i] == '\0') ++i;
  if (i == width) {
    *value = 0;  // empty
    return true;
  }
  const int64_t v = from_oct(width, field);
  if (v < 0) return false;
  *value = v;
  return true;
}

bool tar_checksum_ok(const unsigned char *record) {
  int64_t stored = 0;
  if (!tar_number(reinterpret_cast<const char *>(record) + kChecksum.offset, kChecksum.width, &stored)) return false;
  int64_t unsigned_sum = 0, signed_sum = 0;
  for (size_t i = 0; i < kTarRecord; ++i) {
    const bool in_field = i >= static_cast<size_t>(kChecksum.offset) &&
                          i < static_cast<size_t>(kChecksum.offset + kChecksum.width);
    const unsigned char byte = in_field ? ' ' : record[i];
    unsigned_sum += byte;
    signed_sum += static_cast<signed char>(byte);
  }
  return stored == unsigned_sum || stored == signed_sum;
}

std::unique_ptr<Archive> read_tar_archive(const std::string &path) {
  // O_NONBLOCK: a FIFO named like an archive must not hang the open.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    vfs_message(" Error ", "Couldn't open tar archive\n%s", path.c_str());
    return nullptr;
  }
  auto archive = std::make_unique<Archive>();
  archive->path = path;
  unsigned char magic[4] = {0, 0, 0, 0};
  const ssize_t got = pread(fd, magic, sizeof magic, 0);
  const bool gzip = got >= 2 && magic[0] == 0x1F && magic[1] == 0x8B;
  const bool other_compressed =
      got >= 2 && ((magic[0] == 0x1F && (magic[1] == 0x9E || magic[1] == 0x1E || magic[1] == 0xA0 || magic[1] == 0x9D)) ||
                   (got == 4 && memcmp(magic, "PK\3\4", 4) == 0));
  if (other_compressed) {
    close(fd);
    vfs_message(" Error ", "Hmm,...\n%s\ndoesn't look like a tar archive.", path.c_str());
    return nullptr;
  }
  if (gzip) {
    gzFile gz = gzdopen(fd, "rb");
    if (!gz) {
      close(fd);
      vfs_message(" Error ", "Couldn't open tar archive\n%s", path.c_str());
      return nullptr;
    }
    gzbuffer(gz, 65536);
    archive->source = std::make_unique<GzipSource>(gz);
  } else {
    archive->source = std::make_unique<PlainSource>(fd, st.st_size);
  }
  TarReader reader(*archive, *archive->source);
  if (!reader.read()) return nullptr;
  return archive;
}
