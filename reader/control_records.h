// Records of the control codes inside paragraph text. Fixed records carry the
// control's code word first (word 0); the descriptor converts what follows it,
// and their last word must repeat the code.
#pragma once
#include <cstdint>

// Code word, two words not interpreted, the code again: "{3w}" after the code.
struct CtrlHead {
  uint16_t code;
  uint16_t w[2];
  uint16_t check;
};
extern const char *const kCtrlHeadDesc;

// 40 format characters and the code: "{41w}".
struct DateForm {
  uint16_t code;
  uint16_t format[40];
  uint16_t check;
};
extern const char *const kDateFormDesc;

// "{47w}": format, year, month (1-12), weekday (0 = Sunday), day, hour,
// minute, code.
struct DateCode {
  uint16_t code;
  uint16_t format[40];
  int16_t year, month, weekday, day, hour, minute;
  uint16_t check;
};
extern const char *const kDateCodeDesc;

// Tab (9), page number (20, 21): "{3w}".
struct TabCtrl {
  uint16_t code;
  uint16_t w[2];
  uint16_t check;
};
using PageNum = TabCtrl;
extern const char *const kThreeWordDesc;

// Automatic number (18 places a number, 19 restarts the numbering): "{3w}".
struct AutoNum {
  uint16_t code;
  uint16_t w1;
  int16_t number;
  uint16_t check;
};

// Mail merge of 2.0 documents: "{2w}"; table-of-contents marks (24, 25) too.
struct MailMerge {
  uint16_t code;
  uint16_t w1;
  uint16_t check;
};
using TOC = MailMerge;
extern const char *const kTwoWordDesc;

// Mail merge of 2.1 and 3.0 documents: "{20b w}".
struct MailMerge21 {
  uint16_t code;
  unsigned char b[20];
  uint16_t check;
};
extern const char *const kMailMerge21Desc;

// Composed character: "{4w}".
struct Compose {
  uint16_t code;
  uint16_t w[3];
  uint16_t check;
};
extern const char *const kComposeDesc;

// Index mark: "{122w}".
struct Index {
  uint16_t code;
  uint16_t w[121];
  uint16_t check;
};
extern const char *const kIndexDesc;

// Outline number of 2.0 documents: "{1w 2b 8w}": kind, level and a byte,
// seven numbers, code.
struct OutLineCode {
  uint16_t code;
  uint16_t kind;
  unsigned char level;
  unsigned char b;
  uint16_t numbers[7];
  uint16_t check;
};
extern const char *const kOutLineCodeDesc;

// Outline number of 2.1 and 3.0 documents: "{w 2b 14w 14w w}".
struct OutLineCode21 {
  uint16_t code;
  uint16_t kind;
  unsigned char level;
  unsigned char b;
  uint16_t numbers[14];  // the first seven are the levels' numbers
  uint16_t w2[14];
  uint16_t check;
};
extern const char *const kOutLineCode21Desc;

// Codes 30 and 31: "{w}", the code.
struct CodeEcho {
  uint16_t code;
  uint16_t check;
};
extern const char *const kOneWordDesc;

// Box or table head: "{4w 2b 4w 12w 8w 4b 11w}", 84 bytes.
struct TxtBox {
  uint16_t w0[4];
  unsigned char b8[2];
  uint16_t w10[2];
  uint16_t flags;  // offset 14; 0x10: a hyperlink button
  uint16_t w16;
  uint16_t w18[8];
  uint16_t margins[4];  // offsets 34 to 41
  uint16_t width;       // 42
  uint16_t height;      // 44
  uint16_t w46[6];
  unsigned char b58[4];
  uint16_t w62[4];
  uint16_t captionPos;  // 70
  uint16_t w72[4];
  int16_t cellCount;  // 80
  uint16_t w82;
};
extern const char *const kTxtBoxDesc;

// One cell of a box: "{8w 11b}", 27 bytes.
struct Cell {
  uint16_t w0;
  uint16_t color;
  int16_t x, y, width, height;
  uint16_t w12[2];
  unsigned char b16[3];
  unsigned char valign;  // 19: 0 top, 1 middle
  unsigned char border;  // 20: line type
  unsigned char b21[3];
  unsigned char shading;  // 24: 90 and more shows the background colour
  unsigned char b25[2];
};
extern const char *const kCellDesc;

// The items that the three picture records share, at the same offsets.
// 2.0: "{4w 2b 25w 2b 6w 42b 4w}", 124 bytes.
struct NewPicture {
  uint16_t w0[4];
  unsigned char anchor;  // 8
  unsigned char wrap;    // 9
  uint16_t w10[2];
  uint16_t flags;  // 14; bit 0: a border
  uint16_t w16;
  uint16_t margins[4];  // 18 to 25
  uint16_t w26[8];
  uint16_t width;   // 42
  uint16_t height;  // 44
  uint16_t w46[7];
  unsigned char b60[2];
  uint16_t w62[6];
  char name[42];  // 74
  uint16_t w116[4];
};
extern const char *const kNewPictureDesc;

// 2.1: "{4w {2b 25w 2b 4w} 2w 42b 4w {32b}}", 156 bytes.
struct PictureH21 {
  uint16_t w0[4];
  struct {
    unsigned char anchor;
    unsigned char wrap;
    uint16_t w10[2];
    uint16_t flags;
    uint16_t w16;
    uint16_t margins[4];
    uint16_t w26[8];
    uint16_t width;
    uint16_t height;
    uint16_t w46[7];
    unsigned char b60[2];
    uint16_t w62[4];
  } box;
  uint16_t w70[2];
  char name[42];  // 74
  uint16_t w116[4];
  struct {
    unsigned char b[32];
  } extra;
};
extern const char *const kPictureH21Desc;

// 3.0: "{i 6b 4w 12w 8w 4b 6w b 4w 265b}", 348 bytes.
struct NewPicture30 {
  uint32_t extraLength;  // drawing objects or picture data after the record
  unsigned char b4[4];
  unsigned char anchor;  // 8
  unsigned char wrap;    // 9
  uint16_t w10[2];
  uint16_t flags;  // 14
  uint16_t w16;
  uint16_t margins[4];  // 18 to 25
  uint16_t w26[8];
  uint16_t width;   // 42
  uint16_t height;  // 44
  uint16_t w46[6];
  unsigned char b58[4];
  uint16_t w62[6];
  unsigned char kind;  // 74: 0 linked file, 2 stored in the document, 3 drawing
  uint16_t w76[4];
  char name[265];  // 83
};
extern const char *const kNewPicture30Desc;

extern const char *const kDrawHeadDesc;     // "{7i}", 28 bytes
extern const char *const kDrawObjHeadDesc;  // "{i 2w 10i 3i 5i 2i i}", 92 bytes
struct DrawObjHead {
  uint32_t size;
  uint16_t type;
  uint16_t w6;
  uint32_t rest[21];
};

// Line (code 14): "{4w 2b 4w 12w 9w 2b 11w}", 84 bytes.
struct LineType {
  uint16_t w0[4];
  unsigned char b8[2];
  uint16_t w10[4];
  uint16_t w18[12];
  uint16_t w42[9];
  unsigned char b60[2];
  uint16_t w62[4];
  int16_t x1, y1, x2, y2;  // 70 to 77
  uint16_t thickness;      // 78
  uint16_t w80[2];
};
extern const char *const kLineTypeDesc;

struct HiddenCmt {  // "{w i w}"
  uint16_t w0;
  uint32_t i2;
  uint16_t w6;
};
extern const char *const kHiddenCmtDesc;

struct henode {  // "{4w 2b}"
  uint16_t w[4];
  unsigned char b[2];
};
extern const char *const kHenodeDesc;

struct fnnode {  // "{7w}"
  uint16_t w[7];
};
extern const char *const kFnnodeDesc;

// A bookmark of extended code 6: "{16w w}", 34 bytes.
struct BookmarkRec {
  uint16_t name[16];
  uint16_t type;  // 0 a point, 1 a range start, 2 a range end
};
extern const char *const kBookmarkDesc;
constexpr int kBookmarkSize = 34;
