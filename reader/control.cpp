// Control codes inside the character stream: each code's record is read whole,
// checked (its closing word repeats the code) and handed to the writer. Boxes,
// pictures, comments and notes bring nested paragraph lists, read by calling
// the paragraph list reader again.
#include "reader/control.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "reader/box_info.h"
#include "reader/container.h"
#include "reader/control_records.h"
#include "reader/date_format.h"
#include "reader/jdxml.h"
#include "reader/para_info.h"
#include "reader/paragraph.h"
#include "reader/record_io.h"

// Each descriptor gives the fields after a record's code word: w is a 2-byte word, b a byte and i
// a 4-byte integer, as the record sizes bear out. For TxtBox, 4w 2b 4w 12w 8w 4b 11w gives
// 8+2+8+24+16+4+22 = 84 bytes. kCtrlHeadDesc and kThreeWordDesc have the same text.
const char *const kCtrlHeadDesc = "{3w}";
const char *const kDateFormDesc = "{41w}";
const char *const kDateCodeDesc = "{47w}";
const char *const kThreeWordDesc = "{3w}";
const char *const kTwoWordDesc = "{2w}";
const char *const kMailMerge21Desc = "{20b w}";
const char *const kComposeDesc = "{4w}";
const char *const kIndexDesc = "{122w}";
const char *const kOutLineCodeDesc = "{1w 2b 8w}";
const char *const kOutLineCode21Desc = "{w 2b 14w 14w w}";
const char *const kOneWordDesc = "{w}";
const char *const kTxtBoxDesc = "{4w 2b 4w 12w 8w 4b 11w}";
const char *const kCellDesc = "{8w 11b}";
const char *const kNewPictureDesc = "{4w 2b 25w 2b 6w 42b 4w}";
const char *const kPictureH21Desc = "{4w {2b 25w 2b 4w} 2w 42b 4w {32b}}";
const char *const kNewPicture30Desc = "{i 6b 4w 12w 8w 4b 6w b 4w 265b}";
const char *const kDrawHeadDesc = "{7i}";
const char *const kDrawObjHeadDesc = "{i 2w 10i 3i 5i 2i i}";
const char *const kLineTypeDesc = "{4w 2b 4w 12w 9w 2b 11w}";
const char *const kHiddenCmtDesc = "{w i w}";
const char *const kHenodeDesc = "{4w 2b}";
const char *const kFnnodeDesc = "{7w}";
const char *const kBookmarkDesc = "{16w w}";

namespace {

// Units each control code occupies, per version, the code word included.
struct ControlWidth {
  // A width counts the code word plus the words of the fixed record that follows it in the
  // character stream. Nested lists, box cells and extra data read after that record are not
  // counted.
  unsigned char v20, v21, v30;
};

// Example: a date code is its code word plus the 47 words of kDateCodeDesc, so 48. A 2.1 outline
// number is 1 + (1 + 1 + 14 + 14 + 1) = 32, with its two bytes making one word. Extended controls
// are 4 wide only in 3.0, where read_extended reads a 2-word length and a check word; in 2.x they
// are the bare code word.
constexpr ControlWidth kControlWidths[32] = {
    {1, 1, 4},        // 0: counts as one unit in every version
    {1, 1, 4},        // 1: extended control
    {1, 1, 4},        // 2: extended control
    {1, 1, 4},        // 3: extended control
    {1, 1, 4},        // 4: extended control
    {1, 1, 4},        // 5: extended control
    {1, 1, 4},        // 6: extended control (bookmarks)
    {42, 42, 42},     // 7: date format
    {48, 48, 48},     // 8: date code
    {4, 4, 4},        // 9: tab
    {4, 4, 4},        // 10: box or table
    {4, 4, 4},        // 11: picture
    {1, 1, 4},        // 12: extended control
    {1, 1, 1},        // 13: paragraph end
    {4, 4, 4},        // 14: line
    {4, 4, 4},        // 15: hidden comment
    {4, 4, 4},        // 16: header or footer
    {4, 4, 4},        // 17: footnote or endnote
    {4, 4, 4},        // 18: automatic number
    {4, 4, 4},        // 19: numbering restart
    {4, 4, 4},        // 20: page number
    {4, 4, 4},        // 21: page number
    {3, 12, 12},      // 22: mail merge
    {5, 5, 5},        // 23: composed character
    {3, 3, 3},        // 24: table of contents mark
    {3, 3, 3},        // 25: table of contents mark
    {123, 123, 123},  // 26: index mark
    {4, 4, 4},        // 27: extended control
    {11, 32, 32},     // 28: outline number
    {1, 1, 4},        // 29: extended control
    {2, 2, 2},        // 30: one word repeating the code
    {2, 2, 2},        // 31: one word repeating the code
};

// Largest piece in which read_extended hands extended data to the writer.
constexpr long kChunk = 8192;

// With no document record the reader acts as for a 3.0 document, so extended controls then read a
// length and data.
int version() { return JdxmlInfo != nullptr ? JdxmlInfo->version : 30; }

// Reads the part of a fixed record after its code word and checks that its
// closing word repeats the code.
template <typename Record>
int read_fixed(FILE *stream, unsigned short code, const char *desc, Record *record) {
  // The record is zeroed so that fields the descriptor leaves unread stay 0. The code is set by
  // hand because the caller has already read the code word. Record must start with a 16-bit code
  // and end with check, and desc must cover exactly the bytes after code.
  memset(record, 0, sizeof *record);
  record->code = code;
  unsigned char *rest = reinterpret_cast<unsigned char *>(record) + sizeof record->code;
  if (!Source.read_record(rest, desc, stream)) return 0;
  // A failed read gives 0, and so does a closing word that differs from the code, so a record read
  // out of step is refused.
  return record->check == code;
}

// The head's two middle words are not used; the call only consumes the record and checks its
// closing word.
int read_ctrl_head(FILE *stream, unsigned short code) {
  CtrlHead head;
  return read_fixed(stream, code, kCtrlHeadDesc, &head);
}

// A nested paragraph list with a context of its own.
int read_nested_list(FILE *stream) {
  // Each nested list gets a fresh JDXParaInfo, freed when this returns, and the outer list's
  // context is not passed in. A failed allocation counts as a failed read.
  std::unique_ptr<JDXParaInfo> info(new (std::nothrow) JDXParaInfo());
  return info && RvReadParaList(stream, info.get());
}

// Example: a length of 20000 goes to the writer in pieces of 8192, 8192 and 3616 bytes, numbered
// 0, 1 and 2. The writer gets the total length and the piece number, not the piece size. A length
// of 0 never calls the writer.
int read_extended(FILE *stream, unsigned short code) {
  if (version() != 30) return 1;  // 2.x documents store nothing more
  int32_t length = 0;
  unsigned short check;
  if (!Source.read_record(&length, kLongDesc, stream) || !Source.read_word(&check, stream) || check != code)
    return 0;
  // A negative length is refused before it can drive the loop.
  if (length < 0) return 0;
  // One buffer serves every call, so the writer sees the same pointer for each piece and must use
  // its bytes before the next piece overwrites them.
  static unsigned char chunk[kChunk];
  long left = length;
  for (int number = 0; left > 0; ++number) {
    long piece = left < kChunk ? left : kChunk;
    if (!Source.read_block(chunk, piece, stream)) return 0;
    if (!printJdxSkipBlockCode2JDXML(code, length, chunk, number)) return 0;
    left -= piece;
  }
  return 1;
}

int read_date_form(FILE *stream, unsigned short code) {
  DateForm record;
  return read_fixed(stream, code, kDateFormDesc, &record) && printJdxDateFormCode2JDXML(&record);
}

int read_date_code(FILE *stream, unsigned short code) {
  DateCode record;
  // RvFormatDate turns the stored date fields into text of kDateTextSize units, which the writer
  // gets together with the record.
  if (!read_fixed(stream, code, kDateCodeDesc, &record)) return 0;
  uint16_t text[kDateTextSize];
  RvFormatDate(record, text);
  return printJdxDateCode2JDXML(&record, text);
}

// A string literal cannot be a template argument, but the address of a named descriptor can, so
// Desc points at the descriptor and is read through at call time. Record needs the code-first,
// check-last layout that read_fixed relies on.
template <typename Record, int (*Writer)(Record *), const char *const *Desc>
int read_simple(FILE *stream, unsigned short code) {
  Record record;
  return read_fixed(stream, code, *Desc, &record) && Writer(&record);
}

// The cells' layout on the grid gives every cell its spans.
bool compute_spans(JDXBoxInfo *box) {
  // Cells are copied into a flat layout in list order with spans 0. RvComputeSpans fills colSpan
  // and rowSpan from the grid positions, and the second loop writes them back to the nodes.
  std::vector<CellLayout> layout;
  for (cellInfoNode *node = box->first.get(); node != nullptr; node = node->next()) {
    const Cell &c = node->cell();
    layout.push_back(CellLayout{node->index(), c.x, c.y, c.width, c.height, 0, 0});
  }
  RvComputeSpans(layout.data(), static_cast<int>(layout.size()));
  cellInfoNode *node = box->first.get();
  for (const CellLayout &entry : layout) {
    // Each layout entry must meet the node with the same number in the same order; a short list or
    // reordered layout returns false and the box is refused.
    if (node == nullptr || node->index() != entry.number) return false;
    node->colSpan = entry.colSpan;
    node->rowSpan = entry.rowSpan;
    node = node->next();
  }
  return true;
}

int read_cells_text(FILE *stream, JDXBoxInfo *box, unsigned table_mode) {
  // Starting at 1 means a first cell at x = 0 also opens a row. Example: cells at (x 0, width 2),
  // (x 2, width 3) and (x 0, …) give a new line before the first cell, none before the second (2
  // is not below 2), and one before the third (0 is below 5).
  int16_t next_x = 1;
  cellInfoNode *node = box->first.get();
  for (int j = 0; j < box->cellCount; ++j, node = node->next()) {
    // Nodes must be numbered 0 to cellCount - 1 in list order; a missing or misnumbered node fails
    // the box.
    if (node == nullptr || node->index() != j) return 0;
    const Cell &cell = node->cell();
    // Cells are stored row by row: one starting left of where the previous
    // one ended starts a new row.
    if (cell.x < next_x && !printJdxBoxCodeCellNextLine2JDXML()) return 0;
    next_x = static_cast<int16_t>(cell.x + cell.width);
    if (!printJdxBoxCodeCellStart2JDXML(node, table_mode)) return 0;
    if (!read_nested_list(stream) || !printJdxBoxCodeCellEnd2JDXML()) return 0;
  }
  return 1;
}

int read_caption(FILE *stream) {
  // Every box and picture record is followed by a caption paragraph list, read between the
  // writer's start and end calls.
  return printJdxBoxCodeCaptionStart2JDXML() && read_nested_list(stream) && printJdxBoxCodeCaptionEnd2JDXML();
}

int read_box(FILE *stream, unsigned short code) {
  if (!read_ctrl_head(stream, code)) return 0;
  TxtBox txt;
  memset(&txt, 0, sizeof txt);
  // A negative cell count is refused before it sizes the box.
  if (!Source.read_record(&txt, kTxtBoxDesc, stream) || txt.cellCount < 0) return 0;
  // Boxes flagged 0x10 are hyperlink buttons. Their count caps how many hypertext entries the
  // container keeps, so it is taken during the body, before the trailing blocks are read.
  if ((txt.flags & 0x10) != 0 && JdxmlInfo != nullptr) ++JdxmlInfo->buttonCount;
  std::unique_ptr<JDXBoxInfo> box(new (std::nothrow) JDXBoxInfo(txt.cellCount));
  if (!box) return 0;
  // All cell records come before any cell text, so every cell is known and spanned before the
  // writer sees the box.
  for (int k = 0; k < txt.cellCount; ++k) {
    Cell cell;
    memset(&cell, 0, sizeof cell);
    if (!Source.read_record(&cell, kCellDesc, stream)) return 0;
    cellInfoNode *node = new (std::nothrow) cellInfoNode(k, cell);
    if (node == nullptr) return 0;
    box->setCellInfo(node);
  }
  if (!compute_spans(box.get())) return 0;
  unsigned table_mode = 0;
  if (!printJdxBoxCodeStart2JDXML(&txt, 0, &table_mode)) return 0;
  if (!read_cells_text(stream, box.get(), table_mode) || !read_caption(stream)) return 0;
  return printJdxBoxCodeEnd2JDXML();
}

// Subtracts amount from the bytes left of the drawing objects.
bool use(unsigned long *left, unsigned long amount) {
  // Refuses rather than letting the unsigned count wrap below zero, so an object claiming more
  // bytes than remain fails.
  if (*left < amount) return false;
  *left -= amount;
  return true;
}

// A count of 0 skips nothing and is not passed to RvSkipBytes.
bool skip_counted(FILE *stream, unsigned long *left, uint32_t count) {
  return use(left, count) && (count == 0 || RvSkipBytes(count, stream));
}

// The drawing objects of a kind 3 picture must fill its extra data exactly.
int read_drawing_objects(FILE *stream, unsigned long length) {
  // left starts at the extra length and every read is charged to it. The loop ends only when left
  // reaches 0 and any overdraw fails, so the objects must use up the data exactly.
  unsigned long left = length;
  uint32_t head[7];
  if (!Source.read_record(head, kDrawHeadDesc, stream) || !use(&left, 28)) return 0;
  do {
    DrawObjHead obj;
    if (!Source.read_record(&obj, kDrawObjHeadDesc, stream) || !use(&left, 92)) return 0;
    // Bytes that obj.size gives beyond 88 are skipped. Example: a size of 100 skips 12, so that
    // object's head costs 104 of left.
    if (obj.size > 88 && !skip_counted(stream, &left, obj.size - 88)) return 0;
    // An object that ends exactly at the end of the data has no data part.
    if (left == 0) return 1;
    uint32_t data[3] = {0, 0, 0};
    // Types 1 and 5 keep their data length in the third of three integers and type 6 in the second
    // of two. Any other type has two parts, each a length followed by that many bytes.
    if (obj.type == 1 || obj.type == 5) {
      if (!Source.read_record(data, "{3i}", stream) || !use(&left, 12) || !skip_counted(stream, &left, data[2]))
        return 0;
    } else if (obj.type == 6) {
      if (!Source.read_record(data, "{2i}", stream) || !use(&left, 8) || !skip_counted(stream, &left, data[1]))
        return 0;
    } else {
      for (int k = 0; k < 2; ++k) {
        if (!Source.read_record(data, kLongDesc, stream) || !use(&left, 4) || !skip_counted(stream, &left, data[0]))
          return 0;
      }
    }
  } while (left != 0);
  return 1;
}

int read_picture(FILE *stream, unsigned short code) {
  if (!read_ctrl_head(stream, code)) return 0;
  // Each version has its own record, and the writer gets exactly one non-null pointer, which tells
  // it the version.
  int v = version();
  if (v == 20) {
    NewPicture pic;
    memset(&pic, 0, sizeof pic);
    if (!Source.read_record(&pic, kNewPictureDesc, stream) || !printJdxPictureCode2JDXML(&pic, nullptr, nullptr))
      return 0;
  } else if (v == 21) {
    PictureH21 pic;
    memset(&pic, 0, sizeof pic);
    if (!Source.read_record(&pic, kPictureH21Desc, stream) || !printJdxPictureCode2JDXML(nullptr, &pic, nullptr))
      return 0;
  } else {
    NewPicture30 pic;
    memset(&pic, 0, sizeof pic);
    if (!Source.read_record(&pic, kNewPicture30Desc, stream) || !printJdxPictureCode2JDXML(nullptr, nullptr, &pic))
      return 0;
    // Only 3.0 pictures carry extra data after the record. A kind 3 picture's drawing objects are
    // walked, so their sizes must add up to extraLength; other kinds are skipped unread.
    if (pic.extraLength != 0) {
      int ok = pic.kind == 3 ? read_drawing_objects(stream, pic.extraLength) : RvSkipBytes(pic.extraLength, stream);
      if (!ok) return 0;
    }
  }
  return read_caption(stream);
}

int read_line(FILE *stream, unsigned short code) {
  LineType line;
  memset(&line, 0, sizeof line);
  return read_ctrl_head(stream, code) && Source.read_record(&line, kLineTypeDesc, stream) &&
         printJdxLineTypeCode2JDXML(&line);
}

// The comment record goes to no writer call; only the comment's paragraph list is read.
int read_hidden_comment(FILE *stream, unsigned short code) {
  HiddenCmt comment;
  return read_ctrl_head(stream, code) && Source.read_record(&comment, kHiddenCmtDesc, stream) &&
         read_nested_list(stream);
}

// The record reaches the writer before the text list of the header or footer is read.
int read_header_footer(FILE *stream, unsigned short code) {
  henode node;
  return read_ctrl_head(stream, code) && Source.read_record(&node, kHenodeDesc, stream) &&
         printJdxHeadEndNoteCode2JDXML(&node) && read_nested_list(stream);
}

int read_note(FILE *stream, unsigned short code) {
  fnnode node;
  return read_ctrl_head(stream, code) && Source.read_record(&node, kFnnodeDesc, stream) &&
         printJdxHwadFootNoteCode2JDXML(&node) && read_nested_list(stream);
}

// 2.0 documents store one word here, later versions 20 bytes and a word; the writer gets the one
// record that was read.
int read_mail_merge(FILE *stream, unsigned short code) {
  if (version() == 20) {
    MailMerge record;
    return read_fixed(stream, code, kTwoWordDesc, &record) && printJdxMailMergeCode2JDXML(&record, nullptr);
  }
  MailMerge21 record;
  return read_fixed(stream, code, kMailMerge21Desc, &record) && printJdxMailMergeCode2JDXML(nullptr, &record);
}

int read_outline(FILE *stream, unsigned short code) {
  if (version() == 20) {
    OutLineCode record;
    return read_fixed(stream, code, kOutLineCodeDesc, &record) && printJdxOutLineCode2JDXML(&record, nullptr);
  }
  OutLineCode21 record;
  return read_fixed(stream, code, kOutLineCode21Desc, &record) && printJdxOutLineCode2JDXML(nullptr, &record);
}

// Codes 30 and 31 carry only the repeated code, and nothing reaches the writer.
int read_code_echo(FILE *stream, unsigned short code) {
  CodeEcho record;
  return read_fixed(stream, code, kOneWordDesc, &record);
}

// Codes 0 and 13 have nothing after their code word.
int read_nothing(FILE *, unsigned short) { return 1; }

using Handler = int (*)(FILE *, unsigned short);

// The handler of each control code.
constexpr Handler kHandlers[32] = {
    read_nothing,                                                  // 0
    read_extended,                                                 // 1
    read_extended,                                                 // 2
    read_extended,                                                 // 3
    read_extended,                                                 // 4
    read_extended,                                                 // 5
    read_extended,                                                 // 6: bookmarks
    read_date_form,                                                // 7
    read_date_code,                                                // 8
    read_simple<TabCtrl, printJdxTabCtrlCode2JDXML, &kThreeWordDesc>,      // 9
    read_box,                                                      // 10
    read_picture,                                                  // 11
    read_extended,                                                 // 12
    read_nothing,                                                  // 13: paragraph end
    read_line,                                                     // 14
    read_hidden_comment,                                           // 15
    read_header_footer,                                            // 16
    read_note,                                                     // 17
    read_simple<AutoNum, printJdxAutoNumCode2JDXML, &kThreeWordDesc>,         // 18
    read_simple<AutoNum, printJdxAutoNumCode2JDXML, &kThreeWordDesc>,         // 19
    read_simple<PageNum, printJdxPageNumPosCode2JDXML, &kThreeWordDesc>,         // 20
    read_simple<PageNum, printJdxPageNumPosCode2JDXML, &kThreeWordDesc>,         // 21
    read_mail_merge,                                               // 22
    read_simple<Compose, printJdxComposeCode2JDXML, &kComposeDesc>,         // 23
    read_simple<TOC, printJdxTocMarkCode2JDXML, &kTwoWordDesc>,         // 24
    read_simple<TOC, printJdxTocMarkCode2JDXML, &kTwoWordDesc>,         // 25
    read_simple<Index, printJdxIndexCode2JDXML, &kIndexDesc>,         // 26
    read_extended,                                                 // 27
    read_outline,                                                  // 28
    read_extended,                                                 // 29
    read_code_echo,                                                // 30
    read_code_echo,                                                // 31
};

}  // namespace

int RvControlWidth(int v, int code) {
  if (code < 0 || code > 31) return 1;
  const ControlWidth &w = kControlWidths[code];
  return v == 20 ? w.v20 : v == 21 ? w.v21 : w.v30;
}

// *extra is set before the handler runs, whatever the handler returns. Code 0 always gives 0, even
// in 3.0 where its table width is 4; code 8 gives 47.
int RvDispatchControl(FILE *stream, unsigned short code, int *extra) {
  *extra = code == 0 ? 0 : RvControlWidth(version(), code) - 1;
  // Codes above 31 have no handler and fail; their *extra is already 0, because RvControlWidth
  // gives them a width of 1.
  if (code > 31) return 0;
  return kHandlers[code](stream, code);
}
