/*
 * Converts records between their packed little-endian form in a document and host structures,
 * guided by descriptor strings. In a descriptor, b is one byte, w a 16-bit word, and i or l a
 * 32-bit value; a leading number repeats an item and braces group items. measure walks a
 * descriptor to get two sizes: the packed byte count and the host size with natural alignment.
 * unpack and pack then walk it again, moving each value between the two layouts. Transfers use one
 * scratch buffer, and Source holds the byte, word, block and record readers the reader calls, the
 * plain file by default.
 */
#include "reader/record_io.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "reader/records.h"

const char *const kJdxV20Desc = "{30b 2w {{2b 9w} 3w 66b 7w 2b 5w} 4b w}";
const char *const kSummaryDesc = "{224w 112w 168w}";
const char *const kCStyleExtendedDesc = "{{w 5b 5b 5b 2b 2b} 2b w}";
// Packed this is 31 bytes (2+27+2) but 32 host bytes, because the last word is aligned from 29 to
// 30.
const char *const kCStyleExtDesc = "{w 27b w}";
const char *const kPStyleDesc = "{{5w 2b 40{2b w} {2b 3w} 3b} 2w}";
const char *const kStyleRec20Desc = "{20b {{w 5b 5b 5b 2b 2b} 2b w} {5w 2b 40{2b w} {2b 3w} 3b 2w}}";
const char *const kStyleRec21Desc = "{20b {w 27b w} {{5w 2b 40{2b w} {2b 3w} 3b} 2w}}";
const char *const kParaHead20Desc = "{b 2w 2b i b {w 19b 2b w}}";
// Traced through measure on the host: b at 0, 2w at 2..6, 2b to 8, i at 8..12, b to 13, then the
// 2-aligned 32-byte shape group at 14..46, padded to 48 for 4-byte alignment. Packed it is 43
// bytes.
const char *const kParaHead21Desc = "{b 2w 2b i b {w 27b w}}";
const char *const kLineDesc = "{7w}";
const char *const kHyperTextRecDesc = "{256b 16w 24b 100w 101b 4b}";

namespace {

// Record transfers go through one scratch buffer of this size.
unsigned char RvStructBuf[kStructBufSize];

// A descriptor error is a programming error: report it and end the process.
[[noreturn]] void descriptor_error(const char *message) {
  fputs(message, stderr);
  fputc('\n', stderr);
  fflush(stdout);
  exit(0);
}

// Sizes of one descriptor or group: packed bytes as in the document, host bytes with padding, and
// the largest element alignment.
struct Layout {
  int packed = 0;
  int native = 0;
  int align = 1;
};

// Rounds up to a multiple: align_up(29, 2) is 30 and align_up(13, 4) is 16.
int align_up(int offset, int alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

const char *skip_blanks(const char *p, const char *end) {
  while (p < end && *p == ' ') ++p;
  return p;
}

// Returns the brace matching the one at open, or null.
const char *matching_brace(const char *open, const char *end) {
  // Depth is counted from the brace at open, so inner groups are skipped over. An unclosed brace
  // gives null.
  int depth = 0;
  for (const char *p = open; p < end; ++p) {
    if (*p == '{') ++depth;
    if (*p == '}' && --depth == 0) return p;
  }
  return nullptr;
}

// One item of a group: a repeat count and an element kind or a nested group.
struct Item {
  int count = 1;
  char kind = 0;                 // 'b', 'w', 'i' or '{'
  const char *inner = nullptr;   // nested group text, between its braces
  const char *inner_end = nullptr;
  const char *next = nullptr;    // text after the item
};

// Reads the next item at p; returns false at the end of the group text.
bool next_item(const char *p, const char *end, Item *item) {
  p = skip_blanks(p, end);
  if (p >= end) return false;
  int count = 0;
  // Digits stop accumulating once the count reaches 100000, so an overlong count cannot overflow.
  while (p < end && *p >= '0' && *p <= '9') {
    if (count < 100000) count = count * 10 + (*p - '0');
    ++p;
  }
  p = skip_blanks(p, end);
  if (p >= end) descriptor_error("use only 'b, w, i, l'...\n");
  // An absent or zero count means one.
  item->count = count == 0 ? 1 : count;
  switch (*p) {
    case 'b':
    case 'w':
    case 'i':
      item->kind = *p;
      item->next = p + 1;
      return true;
    // l is read as a 32-bit value, the same as i.
    case 'l':
      item->kind = 'i';
      item->next = p + 1;
      return true;
    case '{': {
      const char *close = matching_brace(p, end);
      if (close == nullptr) descriptor_error("{, } element mis-matched...\n");
      item->kind = '{';
      item->inner = p + 1;
      item->inner_end = close;
      item->next = close + 1;
      return true;
    }
    default:
      descriptor_error("use only 'b, w, i, l'...\n");
  }
}

// Only b, w and i reach this point, so anything that is not b or w is 4 bytes.
int element_size(char kind) { return kind == 'b' ? 1 : kind == 'w' ? 2 : 4; }

Layout measure(const char *p, const char *end) {
  Layout layout;
  Item item;
  while (next_item(p, end, &item)) {
    if (item.kind == '{') {
      Layout group = measure(item.inner, item.inner_end);
      if (group.align != 1 && group.align != 2 && group.align != 4)
        descriptor_error("Internal Error!\n");
      // A repeated group is laid out as an array. Its native size is already padded to its
      // alignment, so every copy stays aligned.
      layout.native = align_up(layout.native, group.align) + group.native * item.count;
      layout.packed += group.packed * item.count;
      if (group.align > layout.align) layout.align = group.align;
    } else {
      int size = element_size(item.kind);
      layout.native = align_up(layout.native, size) + size * item.count;
      layout.packed += size * item.count;
      if (size > layout.align) layout.align = size;
    }
    p = item.next;
  }
  // Trailing padding makes the native size a multiple of the alignment, the way sizeof would.
  layout.native = align_up(layout.native, layout.align);
  return layout;
}

Layout measure(const char *desc) { return measure(desc, desc + strlen(desc)); }

// Unpacks the items of one group from src into the structure at dst; returns
// the number of packed bytes consumed.
int unpack(unsigned char *dst, const unsigned char *src, const char *p, const char *end) {
  int offset = 0;
  int consumed = 0;
  Item item;
  while (next_item(p, end, &item)) {
    if (item.kind == '{') {
      Layout group = measure(item.inner, item.inner_end);
      // Groups start at their own alignment in the host structure but lie back to back in the
      // packed bytes.
      offset = align_up(offset, group.align);
      for (int n = 0; n < item.count; ++n) {
        consumed += unpack(dst + offset, src + consumed, item.inner, item.inner_end);
        offset += group.native;
      }
    } else if (item.kind == 'b') {
      // Bytes need no alignment and no change of byte order.
      memcpy(dst + offset, src + consumed, item.count);
      offset += item.count;
      consumed += item.count;
    } else if (item.kind == 'w') {
      offset = align_up(offset, 2);
      for (int n = 0; n < item.count; ++n, offset += 2, consumed += 2) {
        // The value is assembled from little-endian bytes into a host value and then copied in
        // with memcpy, so it is right on either host byte order and at any offset.
        uint16_t value = static_cast<uint16_t>(src[consumed] | src[consumed + 1] << 8);
        memcpy(dst + offset, &value, 2);
      }
    } else {
      offset = align_up(offset, 4);
      for (int n = 0; n < item.count; ++n, offset += 4, consumed += 4) {
        uint32_t value = static_cast<uint32_t>(src[consumed]) |
                         static_cast<uint32_t>(src[consumed + 1]) << 8 |
                         static_cast<uint32_t>(src[consumed + 2]) << 16 |
                         static_cast<uint32_t>(src[consumed + 3]) << 24;
        memcpy(dst + offset, &value, 4);
      }
    }
    p = item.next;
  }
  return consumed;
}

// The mirror of unpack: host values to packed little-endian bytes.
int pack(unsigned char *dst, const unsigned char *src, const char *p, const char *end) {
  int offset = 0;
  int produced = 0;
  Item item;
  while (next_item(p, end, &item)) {
    if (item.kind == '{') {
      Layout group = measure(item.inner, item.inner_end);
      offset = align_up(offset, group.align);
      for (int n = 0; n < item.count; ++n) {
        // The host offset and the packed position advance separately; only the host side has
        // padding.
        produced += pack(dst + produced, src + offset, item.inner, item.inner_end);
        offset += group.native;
      }
    } else if (item.kind == 'b') {
      memcpy(dst + produced, src + offset, item.count);
      offset += item.count;
      produced += item.count;
    } else if (item.kind == 'w') {
      offset = align_up(offset, 2);
      for (int n = 0; n < item.count; ++n, offset += 2, produced += 2) {
        uint16_t value;
        memcpy(&value, src + offset, 2);
        dst[produced] = static_cast<unsigned char>(value);
        dst[produced + 1] = static_cast<unsigned char>(value >> 8);
      }
    } else {
      offset = align_up(offset, 4);
      for (int n = 0; n < item.count; ++n, offset += 4, produced += 4) {
        uint32_t value;
        memcpy(&value, src + offset, 4);
        for (int k = 0; k < 4; ++k) dst[produced + k] = static_cast<unsigned char>(value >> (8 * k));
      }
    }
    p = item.next;
  }
  return produced;
}

// Packed size of a descriptor used in a transfer, checked against the buffer.
int transfer_size(const char *desc) {
  // Every transfer through RvStructBuf passes this check. A descriptor that does not fit ends the
  // process.
  int size = measure(desc).packed;
  if (size > kStructBufSize) descriptor_error("Internal error: StructBufSize");
  return size;
}

void unpack_record(void *s, const unsigned char *packed, const char *desc) {
  unpack(static_cast<unsigned char *>(s), packed, desc, desc + strlen(desc));
}

void pack_record(unsigned char *packed, const void *s, const char *desc) {
  pack(packed, static_cast<const unsigned char *>(s), desc, desc + strlen(desc));
}

int file_read_byte(unsigned char *b, FILE *f) {
  // getc_unlocked skips the per-call stream locking.
  int c = getc_unlocked(f);
  if (c == EOF) return 0;
  *b = static_cast<unsigned char>(c);
  return 1;
}

int file_read_word(unsigned short *w, FILE *f) {
  *w = 0;
  int lo = getc_unlocked(f);
  if (lo == EOF) return 0;
  int hi = getc_unlocked(f);
  if (hi == EOF) return 0;
  *w = static_cast<unsigned short>(lo | hi << 8);
  return 1;
}

int file_read_block(void *buf, long n, FILE *f) {
  // A zero or negative length counts as a failure, not as an empty success.
  if (n <= 0) return 0;
  return fread(buf, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
}

}  // namespace

int ux_sizeof(const char *desc) { return measure(desc).packed; }

int ux_nativesize(const char *desc) { return measure(desc).native; }

// Reverses each of n 16-bit values in place.
void swap_words(void *values, int n) {
  unsigned char *p = static_cast<unsigned char *>(values);
  for (int k = 0; k < n; ++k, p += 2) {
    unsigned char t = p[0];
    p[0] = p[1];
    p[1] = t;
  }
}

// Reverses the four bytes of each of n 32-bit values in place.
void swap_longs(void *values, int n) {
  unsigned char *p = static_cast<unsigned char *>(values);
  for (int k = 0; k < n; ++k, p += 4) {
    unsigned char t0 = p[0], t1 = p[1];
    p[0] = p[3];
    p[1] = p[2];
    p[2] = t1;
    p[3] = t0;
  }
}

int ux_read(int fd, void *s, const char *desc) {
  int size = transfer_size(desc);
  // Returns read's own result, which can be a short count or -1. The structure is filled only when
  // the whole record arrived.
  ssize_t got = read(fd, RvStructBuf, static_cast<size_t>(size));
  if (got == size) unpack_record(s, RvStructBuf, desc);
  return static_cast<int>(got);
}

int ux_write(int fd, const void *s, const char *desc) {
  int size = transfer_size(desc);
  pack_record(RvStructBuf, s, desc);
  // Returns write's result, which may be short or -1.
  return static_cast<int>(write(fd, RvStructBuf, static_cast<size_t>(size)));
}

int ux_fread(void *s, FILE *f, const char *desc) {
  int size = transfer_size(desc);
  // A short read leaves the structure untouched and returns 0.
  if (fread(RvStructBuf, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) return 0;
  unpack_record(s, RvStructBuf, desc);
  return 1;
}

int ux_fwrite(const void *s, FILE *f, const char *desc) {
  int size = transfer_size(desc);
  pack_record(RvStructBuf, s, desc);
  return fwrite(RvStructBuf, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
}

// The array transfers stop at the first element that fails and report the
// bytes of the elements that were transferred whole.
int ux_read_array(int fd, void *s, const char *desc, int count) {
  Layout layout = measure(desc);
  unsigned char *p = static_cast<unsigned char *>(s);
  // The host pointer steps by the native size while the result counts packed bytes. With kLineDesc
  // (14 bytes each) and a failure on the second element, 14 is returned.
  for (int n = 0; n < count; ++n, p += layout.native)
    if (ux_read(fd, p, desc) != layout.packed) return n * layout.packed;
  return count * layout.packed;
}

int ux_write_array(int fd, const void *s, const char *desc, int count) {
  Layout layout = measure(desc);
  const unsigned char *p = static_cast<const unsigned char *>(s);
  for (int n = 0; n < count; ++n, p += layout.native)
    if (ux_write(fd, p, desc) != layout.packed) return n * layout.packed;
  return count * layout.packed;
}

int ux_fread_array(void *s, FILE *f, const char *desc, int count) {
  Layout layout = measure(desc);
  unsigned char *p = static_cast<unsigned char *>(s);
  for (int n = 0; n < count; ++n, p += layout.native)
    if (!ux_fread(p, f, desc)) return n * layout.packed;
  return count * layout.packed;
}

int ux_fwrite_array(const void *s, FILE *f, const char *desc, int count) {
  Layout layout = measure(desc);
  const unsigned char *p = static_cast<const unsigned char *>(s);
  for (int n = 0; n < count; ++n, p += layout.native)
    if (!ux_fwrite(p, f, desc)) return n * layout.packed;
  return count * layout.packed;
}

// The argument order matches the record slot of RecordSource, which lets this function sit in
// FileRecordSource.
int RvfreadBlock(void *s, const char *desc, FILE *f) { return ux_fread(s, f, desc); }

int RvfwriteBlock(const void *s, const char *desc, FILE *f) { return ux_fwrite(s, f, desc); }

void RvCopyStruct(void *s, const void *packed, const char *desc) {
  // Called for its check alone: a descriptor larger than the scratch buffer ends the process
  // before any bytes are unpacked.
  transfer_size(desc);
  unpack_record(s, static_cast<const unsigned char *>(packed), desc);
}

const RecordSource FileRecordSource = {file_read_byte, file_read_word, file_read_block, RvfreadBlock};
// Every reader call goes through Source. RvStartDecompression replaces it, and UseFileRecordSource
// restores the file readers.
RecordSource Source = FileRecordSource;

void UseFileRecordSource() { Source = FileRecordSource; }

int RvSkipBytes(long n, FILE *f) {
  static unsigned char chunk[8192];
  // Skipping reads through Source, so it skips decompressed bytes as well. An n of 0 or less
  // succeeds at once.
  while (n > 0) {
    // Each piece is at most 8192 bytes and never zero, so read_block is never asked for n <= 0.
    long piece = n < static_cast<long>(sizeof chunk) ? n : static_cast<long>(sizeof chunk);
    if (!Source.read_block(chunk, piece, f)) return 0;
    n -= piece;
  }
  return 1;
}
