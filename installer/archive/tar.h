// Reading of tar archives into the layer's entry tree.
//
// Accepted: the old format, its extended form (magic "ustar  ", with owner
// and group names and access and change times), the POSIX form (magic
// "ustar" NUL "00", with the name prefix and pax extended headers giving
// path, linkpath, size and mtime), 'L' and 'K' long names, and gzip
// compression, read in the process. Numbers are octal text, or base-256
// when the first byte has its high bit set.
//
// Refused, failing the whole archive with one line on standard error that
// names the member or the offset and the fault: compressed data other than
// gzip, a header whose checksum matches neither the unsigned nor the signed
// sum, a numeric field that is not a valid number, a size that runs past the
// end of the data, a record cut short. A failure on the first record says
// instead that the file doesn't look like a tar archive. Owner, group and
// device-number fields that are only blanks or NULs read as 0.
//
// Skipped with a line on standard error and counted in the archive's
// left_out, the rest of the archive read on: members whose name has a ".."
// component, is longer than kVfsMaxPath characters or has a component longer
// than NAME_MAX, links whose target is longer than PATH_MAX, non-directories
// named like the root, sparse and multi-volume members.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct Archive;

constexpr size_t kTarRecord = 512;

// Where an archive's bytes come from: the file itself, or its gzip stream.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  // Up to n bytes at offset: the count read, 0 at the end, -1 on error.
  virtual ssize_t read_at(int64_t offset, void *buffer, size_t n) = 0;
  // Whether n bytes exist from offset on (the gzip stream reads them).
  virtual bool has_bytes(int64_t offset, int64_t n) = 0;
};

// Reads the archive at path (already canonical). Null on failure, after the
// layer's message and with the fault recorded (vfs_fault).
std::unique_ptr<Archive> read_tar_archive(const std::string &path);

// A header field's number: octal text (see from_oct) or base-256. False
// when the field holds neither; an empty field gives 0.
bool tar_number(const char *field, int width, int64_t *value);

// Whether the checksum field equals the record's sum with the checksum
// bytes counted as blanks, summed as unsigned or as signed bytes.
bool tar_checksum_ok(const unsigned char *record);

// How many bytes of gzip data have been inflated by this process so far:
// extraction reads a compressed archive through twice (once to index it,
// once to copy), never more.
int64_t tar_bytes_inflated();
