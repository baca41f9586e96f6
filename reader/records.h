// On-disk records of JDX documents, as host structures. Each comment gives the
// descriptor that converts the packed record into the structure; the record
// tests check that the structure's size matches the descriptor's layout.
#pragma once
#include <cstdint>

// "{30b 2w {{2b 9w} 3w 66b 7w 2b 5w} 4b w}", 158 bytes on disk.
struct jdx_v20 {
  unsigned char signature[30];
  uint16_t w30[2];
  struct {
    struct {
      unsigned char b34[2];
      uint16_t w36[9];
    } g34;
    uint16_t w54[3];
    unsigned char b60[66];
    uint16_t refused;  // offset 126: nonzero means the document is not to be converted
    uint16_t w128[6];
    unsigned char b140[2];
    uint16_t w142[5];
  } info;
  unsigned char b152[2];
  unsigned char compressed;  // offset 154: 1 when the body is compressed
  unsigned char b155;
  uint16_t infoLength;  // offset 156
};
extern const char *const kJdxV20Desc;

// "{224w 112w 168w}": 504 document characters.
constexpr int kSummaryChars = 504;
constexpr int kSummaryAuthor = 112;  // the author starts at this character
struct SummaryInfo {
  uint16_t text[kSummaryChars];
};
extern const char *const kSummaryDesc;

// Character shape of 2.0 documents as stored in shape lists and the style
// table: "{{w 5b 5b 5b 2b 2b} 2b w}".
struct cStyleExtended {
  struct {
    uint16_t size;
    unsigned char b2[5], b7[5], b12[5], b17[2], b19[2];
  } g;
  unsigned char b22[2];
  uint16_t w24;
};
extern const char *const kCStyleExtendedDesc;

// The same 25 bytes inside a 2.0 paragraph header: "{w 19b 2b w}".
struct cStyleExtendedHead {
  uint16_t size;
  unsigned char b2[19];
  unsigned char b21[2];
  uint16_t w24;
};

// Character shape of 2.1 and 3.0 documents: "{w 27b w}", 31 bytes on disk.
struct cStyleExt {
  uint16_t size;
  unsigned char fonts[7];
  unsigned char b9[15];
  unsigned char color;
  unsigned char b25;
  unsigned char attr;
  unsigned char b27[2];
  uint16_t w29;
};
extern const char *const kCStyleExtDesc;

// Paragraph shape: "{{5w 2b 40{2b w} {2b 3w} 3b} 2w}", 187 bytes on disk.
struct pStyleExtended {
  struct {
    uint16_t leftMargin;
    uint16_t w2;
    int16_t indent;
    uint16_t w6[2];
    unsigned char b10;
    unsigned char align;  // 2 right, 3 centre, other values left
    struct {
      unsigned char b[2];
      uint16_t w;
    } tabs[40];
    struct {
      unsigned char b[2];
      uint16_t w[3];
    } g172;
    unsigned char b180[3];
  } p;
  uint16_t w183[2];
};
extern const char *const kPStyleDesc;

// "{20b {{w 5b 5b 5b 2b 2b} 2b w} {5w 2b 40{2b w} {2b 3w} 3b 2w}}", 232 bytes.
struct StyleRec20 {
  char name[20];
  cStyleExtended cshape;
  pStyleExtended pshape;
};
extern const char *const kStyleRec20Desc;

// "{20b {w 27b w} {{5w 2b 40{2b w} {2b 3w} 3b} 2w}}", 238 bytes.
struct StyleRec21 {
  char name[20];
  cStyleExt cshape;
  pStyleExtended pshape;
};
extern const char *const kStyleRec21Desc;

// Paragraph header. 2.0: "{b 2w 2b i b {w 19b 2b w}}" (37 bytes);
// 2.1 and 3.0: "{b 2w 2b i b {w 27b w}}" (43 bytes).
struct ParaHead {
  unsigned char sameShape;  // 1: no paragraph shape follows
  uint16_t charCount;       // 0 ends the paragraph list
  uint16_t lineCount;
  unsigned char hasCharShapes;  // 1: a per-character shape list follows the lines
  unsigned char b6;
  uint32_t i7;
  unsigned char style;
  union {
    cStyleExtendedHead shape20;
    cStyleExt shape21;
  };
};
extern const char *const kParaHead20Desc;
extern const char *const kParaHead21Desc;

// "{7w}": a line's first character position and six words not interpreted.
struct Line {
  uint16_t start;
  uint16_t w[6];
};
extern const char *const kLineDesc;

// "{256b 16w 24b 100w 101b 4b}", 617 bytes on disk.
constexpr int kHyperTextRecSize = 617;
struct HyperTextRec {
  unsigned char target[256];
  uint16_t label[16];
  unsigned char b288[24];
  uint16_t w312[100];
  unsigned char b512[101];
  unsigned char b613[4];  // the second byte is the link kind
};
extern const char *const kHyperTextRecDesc;

// One entry of the hypertext table built by the scan pass.
struct HyperTextEntry {
  char target[256];
  uint16_t label[16];
  unsigned char kind;
  unsigned char spare;
};
static_assert(sizeof(HyperTextEntry) == 290, "hypertext entry is 290 bytes");

constexpr const char *kLongDesc = "{i}";
