// Packed little-endian records described by layout descriptors, and the record
// source through which the whole reader takes its input.
//
// A descriptor is one brace group of items: "b" byte, "w" 16-bit word, "i" or
// "l" 32-bit long, or a nested "{...}" group, each with an optional decimal
// repeat count ("40{2b w}"). On disk the items are packed; in memory they follow
// the alignment of ordinary C structures.
#pragma once
#include <cstdio>

constexpr int kStructBufSize = 2048;

int ux_sizeof(const char *desc);
// Size of the host structure that the descriptor describes.
int ux_nativesize(const char *desc);

void swap_words(void *values, int n);
void swap_longs(void *values, int n);

int ux_read(int fd, void *s, const char *desc);
int ux_write(int fd, const void *s, const char *desc);
int ux_fread(void *s, FILE *f, const char *desc);
int ux_fwrite(const void *s, FILE *f, const char *desc);
int ux_read_array(int fd, void *s, const char *desc, int count);
int ux_write_array(int fd, const void *s, const char *desc, int count);
int ux_fread_array(void *s, FILE *f, const char *desc, int count);
int ux_fwrite_array(const void *s, FILE *f, const char *desc, int count);
int RvfreadBlock(void *s, const char *desc, FILE *f);
int RvfwriteBlock(const void *s, const char *desc, FILE *f);
void RvCopyStruct(void *s, const void *packed, const char *desc);

// The reader's four input operations; each returns nonzero on success.
struct RecordSource {
  int (*read_byte)(unsigned char *b, FILE *f);
  int (*read_word)(unsigned short *w, FILE *f);
  int (*read_block)(void *buf, long n, FILE *f);
  int (*read_record)(void *s, const char *desc, FILE *f);
};

extern RecordSource Source;
extern const RecordSource FileRecordSource;
void UseFileRecordSource();

// Reads and discards n bytes through the current source, 8192 at a time.
int RvSkipBytes(long n, FILE *f);
