// Layout descriptors and record transfer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "reader/record_io.h"
#include "reader/records.h"

namespace {

// Exercises the layout descriptors that drive record transfer: strings of b, w, i and l elements
// with counts and nested braces. ux_sizeof gives the packed size on disk, and ux_nativesize gives
// the size of the matching in-memory struct with alignment padding. RvCopyStruct unpacks
// little-endian disk bytes into that struct, and ux_fwrite packs it back. Stream reads go through
// ux_fread, RvfreadBlock and the Source installed by UseFileRecordSource; malformed descriptors
// end the process with a message.
struct SizeCase {
  const char *desc;
  int packed;
  int native;
};

TEST(Descriptor, PackedAndNativeSizes) {
  // In memory a word is aligned to 2, a long to 4, and each group is padded to its own alignment.
  // For example, "{w i w}" places w at 0, i at 4 and w at 8, then pads to 12, while on disk the
  // same fields take 2 + 4 + 2 = 8 bytes.
  const SizeCase cases[] = {
      {"{w}", 2, 2},
      {"{i}", 4, 4},
      {"{b w}", 3, 4},
      {"{w i w}", 8, 12},
      {"{8w 11b}", 27, 28},
      {"{{w 5b 5b 5b 2b 2b} 2b w}", 25, 26},
      {"{40{2b w}}", 160, 160},
      {"{0w}", 2, 2},          // a count of 0 means one element
      {"{3 w}", 6, 6},         // blanks between a count and its element
      {"{2l b}", 9, 12},       // l is a long like i
      {"{b 2w 2b i b {w 27b w}}", 43, 48},
      {"{b 2w 2b i b {w 19b 2b w}}", 37, 40},
  };
  for (const SizeCase &c : cases) {
    EXPECT_EQ(ux_sizeof(c.desc), c.packed) << c.desc;
    EXPECT_EQ(ux_nativesize(c.desc), c.native) << c.desc;
  }
}

// Every record structure matches its descriptor, on disk and in memory.
TEST(Descriptor, RecordStructuresMatchTheirDescriptors) {
  struct RecordCase {
    const char *desc;
    int packed;
    size_t native;
  };
  // Native sizes are compared with sizeof, so a descriptor that drifts from its struct's layout
  // fails here rather than during a copy.
  const RecordCase cases[] = {
      {kJdxV20Desc, 158, sizeof(jdx_v20)},
      {kSummaryDesc, 1008, sizeof(SummaryInfo)},
      {kCStyleExtendedDesc, 25, sizeof(cStyleExtended)},
      {kCStyleExtDesc, 31, sizeof(cStyleExt)},
      {kPStyleDesc, 187, sizeof(pStyleExtended)},
      {kStyleRec20Desc, 232, sizeof(StyleRec20)},
      {kStyleRec21Desc, 238, sizeof(StyleRec21)},
      {kParaHead21Desc, 43, sizeof(ParaHead)},
      {kLineDesc, 14, sizeof(Line)},
      {kHyperTextRecDesc, 617, sizeof(HyperTextRec)},
  };
  for (const RecordCase &c : cases) {
    EXPECT_EQ(ux_sizeof(c.desc), c.packed) << c.desc;
    EXPECT_EQ(static_cast<size_t>(ux_nativesize(c.desc)), c.native) << c.desc;
  }
  // The 2.0 header descriptor's native size reaches only 26 bytes past shape20, so it is checked
  // against that offset rather than against sizeof(ParaHead).
  EXPECT_EQ(ux_nativesize(kParaHead20Desc), static_cast<int>(offsetof(ParaHead, shape20) + 26));
}

TEST(Descriptor, ParagraphHeaderFieldsLandAtTheirOffsets) {
  // b, 2w, 2b, i, b, then the shape group {w 27b w}.
  std::vector<unsigned char> disk(43);
  // On disk the first byte is at 0, the words at 1 and 3, the bytes at 5 and 6, the long at 7 and
  // the style byte at 11. The group starts at 12, with its size word at 12, 27 bytes from 14 and
  // its last word at 41.
  disk[0] = 1;
  disk[1] = 0x34, disk[2] = 0x12;
  disk[3] = 0x02, disk[4] = 0x00;
  disk[5] = 1;
  disk[7] = 0x78, disk[8] = 0x56, disk[9] = 0x34, disk[10] = 0x12;
  disk[11] = 9;
  disk[12] = 0xFA, disk[13] = 0x00;  // size 250
  disk[12 + 24] = 4;                 // colour
  disk[12 + 26] = 0x0B;              // attributes
  disk[41] = 0xCD, disk[42] = 0xAB;
  ParaHead head;
  // Filling the struct with 0xEE first means every checked value must come from the copy and not
  // from leftover stack bytes.
  memset(&head, 0xEE, sizeof head);
  RvCopyStruct(&head, disk.data(), kParaHead21Desc);
  EXPECT_EQ(head.sameShape, 1);
  EXPECT_EQ(head.charCount, 0x1234);
  EXPECT_EQ(head.lineCount, 2);
  EXPECT_EQ(head.hasCharShapes, 1);
  EXPECT_EQ(head.i7, 0x12345678u);
  EXPECT_EQ(head.style, 9);
  EXPECT_EQ(head.shape21.size, 250);
  EXPECT_EQ(head.shape21.color, 4);
  EXPECT_EQ(head.shape21.attr, 0x0B);
  EXPECT_EQ(head.shape21.w29, 0xABCD);
}

TEST(Descriptor, WordsAndLongsAreLittleEndianOnDisk) {
  const unsigned char word[] = {0x34, 0x12};
  uint16_t w = 0;
  RvCopyStruct(&w, word, "{w}");
  EXPECT_EQ(w, 0x1234);

  const unsigned char lng[] = {0x78, 0x56, 0x34, 0x12};
  uint32_t l = 0;
  RvCopyStruct(&l, lng, "{i}");
  EXPECT_EQ(l, 0x12345678u);
}

TEST(Descriptor, NestedGroupSkipsItsTailPadding) {
  // The inner group is 22 bytes in memory: its two bytes land at 22 and 23,
  // the word at 24.
  unsigned char disk[25];
  // The disk bytes hold 1 to 25. The inner group's 21 packed bytes are padded to 22 in memory, so
  // disk offset 21, holding 22, lands at s[22].
  for (int i = 0; i < 25; ++i) disk[i] = static_cast<unsigned char>(i + 1);
  unsigned char s[26];
  memset(s, 0xEE, sizeof s);
  RvCopyStruct(s, disk, "{{w 5b 5b 5b 2b 2b} 2b w}");
  EXPECT_EQ(s[21], 0xEE);  // padding keeps its previous content
  EXPECT_EQ(s[22], 22);
  EXPECT_EQ(s[23], 23);
  uint16_t tail;
  memcpy(&tail, s + 24, 2);
  EXPECT_EQ(tail, 24 | 25 << 8);
}

TEST(Descriptor, RepeatedGroupAndPackRoundTrip) {
  unsigned char disk[160];
  for (int i = 0; i < 160; ++i) disk[i] = static_cast<unsigned char>(i * 7);
  struct {
    unsigned char b[2];
    uint16_t w;
  } tabs[40];
  RvCopyStruct(tabs, disk, "{40{2b w}}");
  EXPECT_EQ(tabs[39].b[0], disk[156]);
  EXPECT_EQ(tabs[39].w, disk[158] | disk[159] << 8);

  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  // Packing the unpacked array reproduces all 160 original bytes, so for this data ux_fwrite
  // undoes RvCopyStruct exactly.
  EXPECT_EQ(ux_fwrite(tabs, f, "{40{2b w}}"), 1);
  rewind(f);
  unsigned char back[160];
  ASSERT_EQ(fread(back, 1, sizeof back, f), sizeof back);
  EXPECT_EQ(memcmp(back, disk, sizeof disk), 0);
  fclose(f);
}

TEST(RecordTransfer, StreamReadsReportShortReads) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("\x01\x02\x03", f);
  rewind(f);
  uint16_t w[2];
  EXPECT_EQ(RvfreadBlock(w, "{w}", f), 1);
  EXPECT_EQ(w[0], 0x0201);
  EXPECT_EQ(RvfreadBlock(w, "{w}", f), 0);  // one byte left
  EXPECT_EQ(ux_fread(w, f, "{w}"), 0);      // end of file
  fclose(f);
}

TEST(RecordTransfer, ArraysStopAtTheFirstShortElement) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  const unsigned char bytes[] = {1, 0, 2, 0, 3};
  fwrite(bytes, 1, sizeof bytes, f);
  rewind(f);
  uint16_t w[3] = {};
  // The third word finds only one byte; the result of 4 matches the two whole words of two bytes
  // each.
  EXPECT_EQ(ux_fread_array(w, f, "{w}", 3), 4);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[1], 2);
  fclose(f);
}

TEST(RecordSource, FileOperations) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  const unsigned char bytes[] = {0xAA, 0x34, 0x12, 'x', 'y', 'z'};
  fwrite(bytes, 1, sizeof bytes, f);
  rewind(f);
  UseFileRecordSource();
  unsigned char b = 0;
  uint16_t w = 0xFFFF;
  char block[4] = {};
  // Source is the shared reader installed just above; its word reads decode little-endian, so the
  // bytes 0x34, 0x12 give 0x1234.
  EXPECT_TRUE(Source.read_byte(&b, f));
  EXPECT_EQ(b, 0xAA);
  EXPECT_TRUE(Source.read_word(&w, f));
  EXPECT_EQ(w, 0x1234);
  EXPECT_FALSE(Source.read_block(block, 0, f));  // a request for nothing fails
  EXPECT_FALSE(Source.read_block(block, 4, f));  // three bytes are left
  EXPECT_FALSE(Source.read_word(&w, f));
  EXPECT_EQ(w, 0);  // the word is cleared before the read
  fclose(f);
}

struct FatalCase {
  const char *desc;
  const char *message;
};

TEST(DescriptorDeathTest, ProgrammingErrorsEndTheProcess) {
  // The threadsafe style re-runs the test binary for each death check instead of forking the
  // current process state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FatalCase cases[] = {
      {"{w {b}", "\\{, \\} element mis-matched\\.\\.\\.\n\n"},
      {"{w x}", "use only 'b, w, i, l'\\.\\.\\.\n\n"},
      {"{2049b}", "Internal error: StructBufSize\n"},
  };
  // Each descriptor fails in a different way: unbalanced braces, an unknown element letter, and a
  // packed size too big for the structure buffer. The messages are regular expressions matched
  // against the child's stderr.
  for (const FatalCase &c : cases) {
    EXPECT_EXIT(
        {
          unsigned char buf[4] = {};
          FILE *f = tmpfile();
          ux_fread(buf, f, c.desc);
        },
        ::testing::ExitedWithCode(0), c.message)
        << c.desc;
  }
}

}  // namespace
