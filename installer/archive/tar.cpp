/*
 * Reads a tar archive, plain or gzip-compressed, into the entry tree of a new Archive.
 * read_tar_archive opens the file, checks its leading bytes and gives the archive a PlainSource or
 * GzipSource that serves reads at any offset. TarReader then walks header records from the start,
 * keeping in pending_ what 'L', 'K' and 'x' records say until the next real member uses it and
 * clears it. add_member turns each header into an entry through Archive::make_entry, leaving out
 * the members it cannot place and counting them in left_out. Damage stops the read and is told
 * through vfs_fault, and g_inflated totals the bytes the gzip sources had to inflate.
 */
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
#include <string_view>

#include "installer/archive/container.h"
#include "installer/archive/utilvfs.h"

namespace {

// Header fields: offset and width.
struct Field {
  int offset, width;
};
// kPrefix and kAtime/kCtime share the bytes from 345 on: a POSIX header keeps the name prefix
// there and the extended format keeps access and change times, so the magic field decides which is
// read.
constexpr Field kName{0, 100}, kMode{100, 8}, kUid{108, 8}, kGid{116, 8}, kSize{124, 12},
    kMtime{136, 12}, kChecksum{148, 8}, kLinkName{157, 100}, kMagic{257, 8}, kUname{265, 32},
    kGname{297, 32}, kDevMajor{329, 8}, kDevMinor{337, 8}, kPrefix{345, 155}, kAtime{345, 12},
    kCtime{357, 12};
constexpr int kTypeFlag = 156;
constexpr int kSparseExtended = 482;  // old sparse header: more maps follow
// The byte of each extra sparse map record that says yet another one follows.
constexpr int kSparseExtensionFlag = 504;

// Longest long name or extended header kept; a longer one is skipped.
constexpr int64_t kMaxLongName = 65536;
// Over this limit the record's data is only checked to exist, and the member it describes is left
// out as having too long a name.
constexpr int64_t kMaxExtendedHeader = 1 << 20;

// Small reads (headers, the data of small files) come from a window of the
// file, so that an archive of many small members costs few system calls;
// large reads go straight to the file.
class PlainSource : public ArchiveSource {
 public:
  PlainSource(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~PlainSource() override { close(fd_); }
  ssize_t read_at(int64_t offset, void *buffer, size_t n) override {
    // Reads of half a window or more bypass it. For smaller reads, the window is reloaded from
    // offset when the requested range does not lie wholly inside it: with a window at 0 holding
    // 65536 bytes, 512 bytes at 65300 end past it, so the window is reloaded from 65300.
    if (n >= sizeof window_ / 2) return pread_all(offset, buffer, n);
    if (offset < window_start_ || offset + static_cast<int64_t>(n) > window_start_ + window_length_) {
      const ssize_t got = pread_all(offset, window_, sizeof window_);
      if (got <= 0) return got;
      window_start_ = offset;
      window_length_ = got;
    }
    // Near the end of the file the window may hold fewer than n bytes past offset, so the read
    // comes back short and callers loop.
    const size_t available = static_cast<size_t>(window_start_ + window_length_ - offset);
    const size_t count = std::min(n, available);
    memcpy(buffer, window_ + (offset - window_start_), count);
    return static_cast<ssize_t>(count);
  }
  // Decided from the size that fstat gave, with no read.
  bool has_bytes(int64_t offset, int64_t n) override { return n <= size_ - offset; }

 private:
  // Retries only on EINTR; a short read is returned as it is.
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

// Bytes that gzip sources inflated, or had to inflate to reach a seek target, summed across all
// archives.
int64_t g_inflated = 0;

// The gzip stream read forward. zlib seeks forward by inflating and backward
// by starting over; extraction reads in archive order, so it starts over
// once, after the index is built.
class GzipSource : public ArchiveSource {
 public:
  explicit GzipSource(gzFile gz) : gz_(gz) {}
  ~GzipSource() override { gzclose(gz_); }
  ssize_t read_at(int64_t offset, void *buffer, size_t n) override {
    if (!seek(offset)) return -1;
    // gzread takes an unsigned count and returns an int, so one call reads at most INT_MAX bytes.
    const int got = gzread(gz_, buffer, static_cast<unsigned>(std::min<size_t>(n, INT_MAX)));
    if (got > 0) {
      position_ += got;
      g_inflated += got;
    }
    return got;
  }
  // Proves that the stream holds n bytes from offset by inflating them into scratch_. This also
  // leaves position_ at the member's end, so the next header costs only a short forward seek.
  bool has_bytes(int64_t offset, int64_t n) override {
    if (!scratch_) scratch_ = std::make_unique<char[]>(kScratch);
    while (n > 0) {
      const ssize_t got = read_at(offset, scratch_.get(), static_cast<size_t>(std::min<int64_t>(n, kScratch)));
      if (got <= 0) return false;
      offset += got;
      n -= got;
    }
    return true;
  }

 private:
  static constexpr int64_t kScratch = 65536;
  bool seek(int64_t offset) {
    if (offset == position_) return true;
    // Counts the work zlib will do. A forward seek inflates the gap, and a backward one restarts
    // and inflates from 0, so seeking from 1000 back to 300 adds 300.
    g_inflated += offset > position_ ? offset - position_ : offset;
    if (gzseek(gz_, offset, SEEK_SET) != offset) return false;
    position_ = offset;
    return true;
  }
  gzFile gz_;
  int64_t position_ = 0;
  std::unique_ptr<char[]> scratch_;
};

// The field need not end in a NUL; the text stops at the first NUL or after width bytes.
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
  // For example, 0x80 followed by 00 00 00 00 00 01 00 in an 8-byte field reads as 256.
  uint64_t bits = 0;
  for (int i = 1; i < width; ++i) {
    // In a 12-byte field only the last 8 bytes carry the number, and bytes 1 to 3 must equal the
    // fill. An 8-byte field carries only 7 bytes.
    if (i < width - 8 && field[i] != fill) return false;
    bits = bits << 8 | field[i];
  }
  // Sign-extends the 56 bits read from a negative 8-byte field.
  if (width <= 8 && negative) bits |= ~uint64_t{0} << (8 * (width - 1));
  const int64_t signed_bits = static_cast<int64_t>(bits);
  // A positive field whose kept bits have the top bit set would read as negative, so it is
  // refused.
  if (negative != (signed_bits < 0)) return false;
  *value = signed_bits;
  return true;
}

// User and group names are looked up once each: the databases are files.
uid_t owner_of(const std::string &name, uid_t fallback) {
  // Misses are cached too, holding the fallback, so a name absent from the database is looked up
  // only once.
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
  // Reset after each member other than a 'g' record, so these values apply to exactly the next
  // member.
  bool has_name = false, has_link = false, has_size = false, has_mtime = false;
  // Set when an 'L', 'K' or 'x' record was too large to keep; the next member is then left out.
  bool name_too_long = false;
  std::string name, link;
  int64_t size = 0, mtime = 0;
};

// Accepts digits, with a leading '-' and a fraction allowed only when allow_fraction is set. The
// fraction is checked but dropped, so "-1.5" gives -1 and "12.75" gives 12.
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
    // Refuses before v * 10 + digit could pass INT64_MAX.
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
  // A record's length counts the whole record: "18 path=a/b/c.txt\n" is 2 digits, a space, 14
  // bytes of key=value and the newline.
  size_t at = 0;
  while (at < data.size()) {
    if (data[at] == '\0') break;  // padding
    size_t space = data.find(' ', at);
    if (space == std::string::npos) return false;
    int64_t length = 0;
    if (!parse_decimal(data.substr(at, space - at), false, &length)) return false;
    // The length must reach past the space and fit in what is left; otherwise the whole header is
    // taken as damaged.
    if (length <= static_cast<int64_t>(space - at) + 1 || static_cast<uint64_t>(length) > data.size() - at)
      return false;
    const size_t end = at + static_cast<size_t>(length);
    if (data[end - 1] != '\n') return false;
    const std::string record = data.substr(space + 1, end - 1 - (space + 1));
    const size_t equals = record.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = record.substr(0, equals), value = record.substr(equals + 1);
    // Keys other than these four are ignored, and a later record with the same key overwrites an
    // earlier one.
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

// A member name as the tree keeps it: without leading slashes and without
// empty and "." components, joined by single slashes, at most kVfsMaxPath
// characters, none longer than NAME_MAX. The components that fit are kept
// even when the name does not, so that the folders on its way are made as
// they would be on disk.
enum class NameVerdict { kFits, kClimbs, kTooLong, kComponentTooLong, kRoot };

// For example, "/./usr//bin/" gives "usr/bin" and kFits, while "/" or "./" gives kRoot. On
// kTooLong and kComponentTooLong, path holds the components that fitted before the one that
// failed.
NameVerdict tree_path(std::string_view stored, std::string *path) {
  path->clear();
  size_t start = 0;
  while (start < stored.size()) {
    const std::string_view part = next_component(stored, &start);
    if (part.empty() || part == ".") continue;
    if (part == "..") return NameVerdict::kClimbs;
    if (part.size() > NAME_MAX) return NameVerdict::kComponentTooLong;
    if (path->size() + (path->empty() ? 0 : 1) + part.size() > kVfsMaxPath) return NameVerdict::kTooLong;
    if (!path->empty()) *path += '/';
    path->append(part.data(), part.size());
  }
  return path->empty() ? NameVerdict::kRoot : NameVerdict::kFits;
}

// Owner, group and device numbers: a field of blanks and NULs only is 0.
bool optional_number_at(const char *h, Field f, int64_t *value) {
  bool empty = true;
  for (int i = 0; i < f.width && empty; ++i) empty = h[f.offset + i] == ' ' || h[f.offset + i] == '\0';
  if (empty) {
    *value = 0;
    return true;
  }
  return number_at(h, f, value);
}

class TarReader {
 public:
  TarReader(Archive &archive, ArchiveSource &source) : archive_(archive), source_(source) {}
  // True when the archive was read to its end; otherwise the fault has
  // been told.
  bool read();

 private:
  bool damaged_at(const char *what);
  bool damaged_member(const char *h, const char *what);
  bool bad_number(const char *h, const char *field);
  bool read_data(int64_t offset, int64_t size, int64_t limit, std::string *out);
  bool skip_sparse_maps();
  bool add_member(const char *h, char type, int64_t size, int64_t data_offset);
  bool header_numbers(const char *h, bool extended, int64_t *numbers);
  void leave_out(const std::string &stored, const char *why);
  std::string member_name(const char *h) const;

  Archive &archive_;
  ArchiveSource &source_;
  int64_t offset_ = 0;
  Pending pending_;
};

// The first record decides whether the file is a tar archive at all.
bool TarReader::damaged_at(const char *what) {
  // A fault in the very first record means the file is not tar at all, and this is also shown
  // through vfs_message.
  if (offset_ == 0) {
    vfs_message(" Error ", "Hmm,...\n%s\ndoesn't look like a tar archive.", archive_.path.c_str());
    vfs_fault(true, "%s doesn't look like a tar archive", archive_.path.c_str());
  } else {
    vfs_fault(false, "%s: %s at offset %lld", archive_.path.c_str(), what, static_cast<long long>(offset_));
  }
  return false;
}

bool TarReader::damaged_member(const char *h, const char *what) {
  vfs_fault(false, "%s: %s in member %s", archive_.path.c_str(), what, shown_name(member_name(h)).c_str());
  return false;
}

bool TarReader::bad_number(const char *h, const char *field) {
  // A bad number in the first header is reported as "not tar", like other first-record faults.
  if (offset_ == 0) return damaged_at(field);
  vfs_fault(false, "%s: the %s field of member %s is not a number", archive_.path.c_str(), field,
            shown_name(member_name(h)).c_str());
  return false;
}

void TarReader::leave_out(const std::string &stored, const char *why) {
  fprintf(stderr, "Skipping %s: %s\n", shown_name(stored).c_str(), why);
  ++archive_.left_out;
}

// The data of a special record; out is left empty when it is over limit.
bool TarReader::read_data(int64_t offset, int64_t size, int64_t limit, std::string *out) {
  out->clear();
  // Over limit, out stays empty and only the presence of the data is checked, so reading can go on
  // past the record.
  if (size > limit) return source_.has_bytes(offset, size);
  out->resize(static_cast<size_t>(size));
  int64_t done = 0;
  while (done < size) {
    const ssize_t got = source_.read_at(offset + done, &(*out)[static_cast<size_t>(done)],
                                        static_cast<size_t>(size - done));
    // A zero or failed read means the archive ends inside the record.
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

bool TarReader::skip_sparse_maps() {
  unsigned char record[kTarRecord];
  for (;;) {
    // offset_ moves past each map record read; on return it lies just after the last one, whose
    // extension flag is zero.
    if (source_.read_at(offset_, record, kTarRecord) != static_cast<ssize_t>(kTarRecord)) return false;
    offset_ += kTarRecord;
    if (!record[kSparseExtensionFlag]) return true;
  }
}

// Names are C strings wherever they come from: a pax value stops at a NUL.
std::string up_to_nul(const std::string &text) { return text.substr(0, strlen(text.c_str())); }

std::string TarReader::member_name(const char *h) const {
  // A pending 'L' or pax path replaces the header's name entirely, prefix included.
  if (pending_.has_name) return up_to_nul(pending_.name);
  std::string name = fixed_text(h + kName.offset, kName.width);
  // Only the POSIX magic marks these bytes as a name prefix; in the extended format they hold
  // times.
  const bool posix = memcmp(h + kMagic.offset, "ustar\0" "00", 8) == 0;
  if (posix && h[kPrefix.offset]) name = fixed_text(h + kPrefix.offset, kPrefix.width) + "/" + name;
  return name;
}

bool TarReader::read() {
  unsigned char record[kTarRecord];
  for (;;) {
    const ssize_t got = source_.read_at(offset_, record, kTarRecord);
    // An empty file, or one ending at a record boundary with no end block, is accepted as
    // complete.
    if (got == 0) return true;  // end of file
    if (got != static_cast<ssize_t>(kTarRecord)) return damaged_at("unexpected end of archive");
    // The checksum field is left out of this sum, so that an all-zero end block is recognised
    // before any checksum is checked.
    unsigned sum = 0;
    for (size_t i = 0; i < kTarRecord; ++i)
      if (i < static_cast<size_t>(kChecksum.offset) || i >= static_cast<size_t>(kChecksum.offset + kChecksum.width))
        sum += record[i];
    if (sum == 0) return true;  // end-of-archive block
    if (!tar_checksum_ok(record)) return damaged_at("bad header checksum");

    const char *h = reinterpret_cast<const char *>(record);
    const char type = h[kTypeFlag];
    int64_t size = 0;
    if (!number_at(h, kSize, &size) || size < 0) return bad_number(h, "size");
    // A pax size applies to the member itself, not to further special records between it and the
    // member.
    if (pending_.has_size && type != 'L' && type != 'K' && type != 'x' && type != 'g') size = pending_.size;
    // Hard links and directories carry no data, whatever their size field says.
    if (type == '1' || type == '5') size = 0;
    // Keeps data_offset plus size, rounded up to a whole record, within int64_t.
    if (size > INT64_MAX - 2 * static_cast<int64_t>(kTarRecord) - offset_)
      return damaged_member(h, "unexpected end of archive");
    const int64_t data_offset = offset_ + static_cast<int64_t>(kTarRecord);

    std::string data;
    switch (type) {
      case 'L':
      case 'K':
      case 'x':
        if (!read_data(data_offset, size, type == 'x' ? kMaxExtendedHeader : kMaxLongName, &data))
          return damaged_member(h, "unexpected end of archive");
        if (type == 'x') {
          if (size > kMaxExtendedHeader) {
            // Over kMaxExtendedHeader the whole header is lost, along with any path it holds, so
            // the member is treated as having too long a name.
            pending_.name_too_long = true;
          } else if (!parse_pax(data, pending_)) {
            return damaged_at("bad extended header");
          }
        } else if (size > kMaxLongName) {
          pending_.name_too_long = true;
        } else {
          // The stored name ends at its first NUL, because the data may be padded with NULs.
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
          if (!skip_sparse_maps()) return damaged_member(h, "unexpected end of archive");
          start = offset_;
          // offset_ goes back one record so that the common step below, which adds a record and
          // the rounded size, lands right after data that begins at start. With two map records
          // after a header at H, they are read at H+R and H+2R, start becomes H+3R, and offset_
          // becomes H+2R.
          offset_ -= static_cast<int64_t>(kTarRecord);
        }
        // Checked for every member, including those that add_member will leave out, so a truncated
        // archive fails here.
        if (!source_.has_bytes(start, size)) return damaged_member(h, "unexpected end of archive");
        // A global 'g' header is skipped and leaves pending_ as it is.
        if (type != 'g') {
          if (!add_member(h, type, size, start)) return false;
          pending_ = Pending();
        }
        break;
      }
    }
    const int64_t data_start = offset_ + static_cast<int64_t>(kTarRecord);
    // Data is padded to a whole number of records: size 0 moves one record on, and size 1 moves
    // two.
    offset_ = data_start + (size + static_cast<int64_t>(kTarRecord) - 1) / static_cast<int64_t>(kTarRecord) *
                               static_cast<int64_t>(kTarRecord);
  }
}

// Mode, uid, gid, mtime, devmajor, devminor, atime, ctime; false, after
// telling which, when one of them is not a number.
bool TarReader::header_numbers(const char *h, bool extended, int64_t *n) {
  struct {
    Field field;
    const char *name;
    bool may_be_blank;
  } const fields[] = {{kMode, "mode", false},        {kUid, "uid", true},
                      {kGid, "gid", true},           {kMtime, "mtime", false},
                      {kDevMajor, "devmajor", true}, {kDevMinor, "devminor", true},
                      {kAtime, "atime", false},      {kCtime, "ctime", false}};
  // The extended format keeps access and change times where POSIX keeps
  // the name prefix.
  const size_t count = extended ? 8 : 6;
  for (size_t i = 0; i < count; ++i) {
    // Entries past count are not written; add_member reads n[6] and n[7] only in the extended
    // format.
    n[i] = 0;
    const bool ok = fields[i].may_be_blank ? optional_number_at(h, fields[i].field, &n[i])
                                           : number_at(h, fields[i].field, &n[i]);
    if (!ok) return bad_number(h, fields[i].name);
  }
  return true;
}

// False only for a header whose numbers are not valid; a member that is
// left out still lets the archive go on.
bool TarReader::add_member(const char *h, char type, int64_t size, int64_t data_offset) {
  // A header with neither magic is read for its numbers only, with no prefix, no times and no user
  // or group names.
  const bool extended = memcmp(h + kMagic.offset, "ustar  \0", 8) == 0;
  const bool posix = memcmp(h + kMagic.offset, "ustar\0" "00", 8) == 0;
  int64_t n[8];
  if (!header_numbers(h, extended, n)) return false;
  const int64_t mode = n[0], uid = n[1], gid = n[2], major = n[4], minor = n[5];
  // A pax mtime, which may be negative, replaces the header's.
  const int64_t mtime = pending_.has_mtime ? pending_.mtime : n[3];
  const int64_t atime = extended ? n[6] : 0, ctime = extended ? n[7] : 0;

  const std::string stored = member_name(h);
  if (pending_.name_too_long) {
    leave_out(stored, "its full name is too long");
    return true;
  }
  if (type == 'S' || type == 'M' || type == 'V') {
    // 'V' records are passed over without a message.
    if (type != 'V') leave_out(stored, "sparse and multi-volume members are not supported");
    return true;
  }

  // Hard links ('1') and any type not listed keep S_IFREG.
  mode_t kind = S_IFREG;
  switch (type) {
    case '2': kind = S_IFLNK; break;
    case '3': kind = S_IFCHR; break;
    case '4': kind = S_IFBLK; break;
    case '5': case 'D': kind = S_IFDIR; break;
    case '6': kind = S_IFIFO; break;
    case '0': case '\0':
      if (!stored.empty() && stored.back() == '/') kind = S_IFDIR;  // the oldest archives mark directories so
      break;
    default: break;
  }
  // No member leaves the destination: leading slashes go, ".." is refused.
  std::string path;
  switch (tree_path(stored, &path)) {
    case NameVerdict::kClimbs:
      leave_out(stored, "its name contains \"..\"");
      return true;
    case NameVerdict::kTooLong:
      // The folders whose names fitted are still made, as extraction would make them, before the
      // member itself is left out.
      archive_.make_entry(path, data_offset);
      leave_out(stored, "the path is longer than 511 characters");
      return true;
    case NameVerdict::kComponentTooLong:
      archive_.make_entry(path, data_offset);
      leave_out(stored, "a name in its path is longer than 255 characters");
      return true;
    case NameVerdict::kRoot:
      // A directory naming the root, such as "./", is accepted silently, and the root keeps its
      // own attributes.
      if (kind != S_IFDIR) leave_out(stored, "it names the archive's root");
      return true;
    case NameVerdict::kFits:
      break;
  }
  const LinkKind link = type == '1' ? LinkKind::kHard : type == '2' ? LinkKind::kSymbolic : LinkKind::kNone;
  std::string target;
  if (link != LinkKind::kNone) {
    target = pending_.has_link ? up_to_nul(pending_.link) : fixed_text(h + kLinkName.offset, kLinkName.width);
    // A symbolic link target is kept only as text here; it is resolved later, inside the tree.
    if (target.size() >= PATH_MAX) {
      leave_out(stored, "its link target is too long");
      return true;
    }
  }

  ArchiveEntry *entry = archive_.make_entry(path, data_offset);
  // A new file or link over what was a directory leaves nothing below it, while a directory member
  // keeps what earlier members put inside it.
  if (kind != S_IFDIR) archive_.drop_children(*entry);
  entry->from_header = true;
  entry->data_offset = data_offset;
  entry->mode = kind | (static_cast<mode_t>(mode) & 07777);
  entry->link = link;
  // A hard link is shown as a regular file with the header's permission bits.
  if (link == LinkKind::kHard) entry->mode = S_IFREG | (static_cast<mode_t>(mode) & 07777);
  entry->link_target = std::move(target);
  entry->uid = static_cast<uid_t>(uid);
  entry->gid = static_cast<gid_t>(gid);
  // Names found in the user and group databases replace the numeric ids; unknown names keep them.
  if ((extended || posix) && h[kUname.offset])
    entry->uid = owner_of(fixed_text(h + kUname.offset, kUname.width), entry->uid);
  if ((extended || posix) && h[kGname.offset])
    entry->gid = group_of(fixed_text(h + kGname.offset, kGname.width), entry->gid);
  // Numbers from the header may be anything: combined without overflow.
  entry->rdev = static_cast<dev_t>(static_cast<uint64_t>(major) * 256 + static_cast<uint64_t>(minor));
  // Links, directories and device files report size 0, whatever the header said.
  entry->size = kind == S_IFREG && link == LinkKind::kNone ? size : 0;
  entry->mtime = mtime;
  entry->atime = atime;
  entry->ctime = ctime;
  return true;
}

}  // namespace

bool tar_number(const char *field, int width, int64_t *value) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(field);
  // A set high bit selects base-256. Otherwise the field is octal text, an all-NUL field is 0, and
  // a negative result from from_oct means it is not a number.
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
    // The checksum field is counted as if it held spaces, and a sum taken over signed bytes is
    // accepted as well as the unsigned one.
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
  // Anything but a regular file, devices and FIFOs included, is refused before any read.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    vfs_message(" Error ", "Couldn't open tar archive\n%s", path.c_str());
    vfs_fault(true, "Couldn't open tar archive %s", path.c_str());
    return nullptr;
  }
  auto archive = std::make_unique<Archive>();
  archive->path = path;
  unsigned char magic[4] = {0, 0, 0, 0};
  // Up to four bytes: two identify gzip, and the refused signatures need two or four.
  const ssize_t got = pread(fd, magic, sizeof magic, 0);
  const bool gzip = got >= 2 && magic[0] == 0x1F && magic[1] == 0x8B;
  const bool other_compressed =
      got >= 2 && ((magic[0] == 0x1F && (magic[1] == 0x9E || magic[1] == 0x1E || magic[1] == 0xA0 || magic[1] == 0x9D)) ||
                   (got == 4 && memcmp(magic, "PK\3\4", 4) == 0));
  // Compressed forms other than gzip are reported as not tar rather than read.
  if (other_compressed) {
    close(fd);
    vfs_message(" Error ", "Hmm,...\n%s\ndoesn't look like a tar archive.", path.c_str());
    vfs_fault(true, "%s doesn't look like a tar archive", path.c_str());
    return nullptr;
  }
  if (gzip) {
    // From here the gzFile owns fd, and gzclose in ~GzipSource closes it; PlainSource likewise
    // closes its own fd.
    gzFile gz = gzdopen(fd, "rb");
    if (!gz) {
      close(fd);
      vfs_message(" Error ", "Couldn't open tar archive\n%s", path.c_str());
      vfs_fault(true, "Couldn't open tar archive %s", path.c_str());
      return nullptr;
    }
    // Must come before the first read from gz.
    gzbuffer(gz, 65536);
    archive->source = std::make_unique<GzipSource>(gz);
  } else {
    archive->source = std::make_unique<PlainSource>(fd, st.st_size);
  }
  TarReader reader(*archive, *archive->source);
  // On failure the archive and its source are destroyed here, which closes the file.
  if (!reader.read()) return nullptr;
  return archive;
}

// A total over every gzip source since the program started; nothing here resets it.
int64_t tar_bytes_inflated() { return g_inflated; }
