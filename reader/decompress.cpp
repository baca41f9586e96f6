// Compressed bodies: everything after the information block of a compressed
// 2.1 or 3.0 document is one raw DEFLATE stream. While it is being read, the
// record source serves decoded bytes from an 8192-byte chunk buffer that the
// decoder refills on demand; compressed input is pulled from the document in
// pieces of up to 4096 bytes.
#include "reader/decompress.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "reader/record_io.h"

namespace {

constexpr int kChunkSize = 8192;
constexpr int kInputSize = 4096;

struct Decompression {
  z_stream z;
  FILE *stream = nullptr;
  unsigned char input[kInputSize];
  unsigned char chunk[kChunkSize + 16];
  int fill = 0;      // decoded bytes in the chunk
  int position = 0;  // next unread byte of the chunk
  bool finished = false;
};

// Exists only while a body is being decompressed.
Decompression *Active = nullptr;

// Fills the chunk with the next decoded bytes. Fails on a decoder error;
// delivering nothing at the end of the stream is not a failure.
bool refill() {
  Decompression &d = *Active;
  d.position = 0;
  d.fill = 0;
  if (d.finished) return true;
  d.z.next_out = d.chunk;
  d.z.avail_out = kChunkSize;
  while (d.z.avail_out > 0) {
    if (d.z.avail_in == 0) {
      size_t got = fread(d.input, 1, kInputSize, d.stream);
      if (got == 0) return false;  // the file ends inside the stream
      d.z.next_in = d.input;
      d.z.avail_in = static_cast<uInt>(got);
    }
    int status = inflate(&d.z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      d.finished = true;
      break;
    }
    if (status != Z_OK) return false;
  }
  d.fill = kChunkSize - static_cast<int>(d.z.avail_out);
  return true;
}

// One piece of at most a chunk's size.
bool read_piece(unsigned char *dest, int k) {
  Decompression &d = *Active;
  int unread = d.fill - d.position;
  if (unread >= k) {
    memcpy(dest, d.chunk + d.position, static_cast<size_t>(k));
    d.position += k;
    return true;
  }
  memcpy(dest, d.chunk + d.position, static_cast<size_t>(unread));
  if (!refill() || d.fill < k - unread) return false;
  memcpy(dest + unread, d.chunk, static_cast<size_t>(k - unread));
  d.position = k - unread;
  return true;
}

int inflate_read_block(void *buf, long n, FILE *stream) {
  if (Active == nullptr || stream != Active->stream || n <= 0) return 0;
  unsigned char *dest = static_cast<unsigned char *>(buf);
  while (n > 0) {
    int k = n < kChunkSize ? static_cast<int>(n) : kChunkSize;
    if (!read_piece(dest, k)) return 0;
    dest += k;
    n -= k;
  }
  return 1;
}

int inflate_read_byte(unsigned char *b, FILE *stream) {
  if (Active == nullptr || stream != Active->stream) return 0;
  if (Active->position >= Active->fill && (!refill() || Active->fill == 0)) return 0;
  *b = Active->chunk[Active->position++];
  return 1;
}

int inflate_read_word(unsigned short *w, FILE *stream) {
  *w = 0;
  Decompression *d = Active;
  // Most words lie whole in the chunk.
  if (d != nullptr && stream == d->stream && d->fill - d->position >= 2) {
    *w = static_cast<unsigned short>(d->chunk[d->position] | d->chunk[d->position + 1] << 8);
    d->position += 2;
    return 1;
  }
  unsigned char bytes[2];
  if (!inflate_read_block(bytes, 2, stream)) return 0;
  *w = static_cast<unsigned short>(bytes[0] | bytes[1] << 8);
  return 1;
}

int inflate_read_record(void *s, const char *desc, FILE *stream) {
  static unsigned char packed[kStructBufSize];
  int size = ux_sizeof(desc);
  if (size > kStructBufSize) RvCopyStruct(s, packed, desc);  // reports the oversized descriptor
  if (!inflate_read_block(packed, size, stream)) return 0;
  RvCopyStruct(s, packed, desc);
  return 1;
}

const RecordSource InflateRecordSource = {inflate_read_byte, inflate_read_word, inflate_read_block,
                                          inflate_read_record};

}  // namespace

int RvStartDecompression(FILE *stream) {
  if (Active != nullptr) return 0;
  Decompression *d = new (std::nothrow) Decompression();
  if (d == nullptr) return 0;
  memset(&d->z, 0, sizeof d->z);
  // A raw stream; the widest window decodes any narrower one identically.
  if (inflateInit2(&d->z, -MAX_WBITS) != Z_OK) {
    delete d;
    return 0;
  }
  d->stream = stream;
  Active = d;
  Source = InflateRecordSource;
  return 1;
}

void RvEndDecompression() {
  if (Active != nullptr) {
    inflateEnd(&Active->z);
    delete Active;
    Active = nullptr;
  }
  UseFileRecordSource();
}

int RvDecompressionActive() { return Active != nullptr; }
