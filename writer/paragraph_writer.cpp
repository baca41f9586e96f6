// Paragraphs, styles, lists, character shapes and the framing of control
// codes. In preformatted mode the document's own line breaks, left margins and
// first-line indents are reproduced with line feeds and blanks; in paragraph
// mode the browser fills the lines.
#include <strings.h>

#include <cstring>
#include <memory>
#include <new>

#include "reader/control.h"
#include "reader/jdxml.h"
#include "writer/output.h"
#include "writer/state.h"
#include "writer/table_writer.h"

namespace {

// Lengths in 1/1800 inch: this many make one blank of indentation.
constexpr int kUnitsPerBlank = 125;

// Colour names by colour index of a character shape; black writes no colour.
constexpr const char *kColorNames[8] = {"BLACK", "BLUE", "GREEN", "AQUA", "RED", "PURPLE", "YELLOW", "WHITE"};

// Tags of the attribute bits, bit 0 first; bit 7 has none.
constexpr const char *kAttrTags[7] = {"I", "B", "U", "BLINK", "B", "SUP", "SUB"};

// Alignment names by alignment index; index 0 (left) is never written.
constexpr const char *kAlignNames[3] = {"LEFT", "RIGHT", "CENTER"};

// The line table of each paragraph depth: where each line starts, then the
// paragraph's character count.
struct LineTable {
  std::unique_ptr<int[]> starts;
  int lines = 0;
};
LineTable GlobalParaLineInfo[kDepths];

bool preformatted() { return ExternGlobalCheckPlugIn != 0; }

int para_depth() { return depth_index(GlobalParaDeep); }
int control_depth() { return depth_index(GlobalControlDeep); }

// Font size class of a character size in 1/1800 inch.
int font_size(unsigned size) {
  if (size < 176) return 1;
  if (size <= 224) return 2;
  if (size <= 275) return 3;
  if (size <= 350) return 4;
  if (size <= 450) return 5;
  if (size <= 600) return 6;
  return 7;
}

void blanks(int n) {
  static const char kBlanks[] = "                                                                ";
  constexpr int kRun = sizeof kBlanks - 1;
  for (; n > 0; n -= kRun) out(n >= kRun ? kBlanks : kBlanks + (kRun - n));
}

const char *style_tag(int style) {
  if (GlobalStyleTag == nullptr || style < 0 || style >= GlobalTotalStyleNum) return "";
  return GlobalStyleTag[style].tag;
}

bool is_list_tag(const char *tag) { return strncmp(tag, "ULI", 3) == 0 || strncmp(tag, "OLI", 3) == 0; }

// Lists close with the tag they were opened with, so that text after a
// numbered list does not stay inside it.
void close_lists_to(int d, int n) {
  for (int k = GlobalSaveLastListDeep[d]; k > n; --k) out(GlobalListOrdered[d][k - 1] ? "</OL>" : "</UL>");
}

// A list item of level n: open or close lists to that level.
void open_list_item(const char *tag, int d) {
  bool ordered = tag[0] == 'O';
  int n = tag[3] - '0';
  if (!preformatted()) out("\n");
  int m = GlobalSaveLastListDeep[d];
  for (int k = m; k < n; ++k) {
    out(ordered ? "<OL>" : "<UL>");
    GlobalListOrdered[d][k] = ordered;
  }
  close_lists_to(d, n);
  if (!preformatted()) out("\n");
  out("<LI>");
  GlobalSaveLastListDeep[d] = n;
}

void open_paragraph_style() {
  int d = para_depth();
  int style = GlobalParaStyleNum[d];
  if (style == 0) return;
  if (style < 0 || style >= GlobalTotalStyleNum) style = GlobalParaStyleNum[d] = 0;
  const char *tag = style_tag(style);
  if (is_list_tag(tag)) {
    open_list_item(tag, d);
    return;
  }
  // Lists close when a paragraph of another style follows at the same depth.
  close_lists_to(d, 0);
  GlobalSaveLastListDeep[d] = 0;
  if (tag[0] == '\0') return;
  if (preformatted() && strcasecmp(tag, "PRE") == 0) {
    out("<!PRE>");
    return;
  }
  if (strcasecmp(tag, "HR") == 0) GlobalCheckIsInHR = 1;
  if (!preformatted()) out("\n");
  outf("<%s>", tag);
}

// An empty paragraph is a line break; any other opens a P element.
void open_paragraph(int align) {
  if (GlobalParaBrTag == 1) {
    out(preformatted() ? " " : "\n");
    if (!GlobalCheckIsInHR && !GlobalCheckIsInCaption[control_depth()]) out("<BR>");
    return;
  }
  if (GlobalCheckHyperText[control_depth()]) return;
  out("\n<P");
  if (align != 0) outf(" ALIGN=%s", kAlignNames[align]);
  out(">");
}

int align_index(unsigned char align) { return align == 2 ? 1 : align == 3 ? 2 : 0; }

// Called before each character and control: a document line that starts at
// this position starts a new line of the page in preformatted mode.
void track_position(int width) {
  int d = para_depth();
  LineTable &table = GlobalParaLineInfo[d];
  if (table.starts) {
    int next = GlobalLineInfoStartPosCount[d];
    int p = table.starts[next < table.lines ? next : table.lines];
    int written = GlobalParaCharCount[d];
    if (p == 0) {
      ++GlobalLineInfoStartPosCount[d];
    } else if (p == written) {
      ++GlobalLineInfoStartPosCount[d];
      if (preformatted()) {
        out("\n");
        blanks(GlobalParaLeftMargin[d]);
      }
    } else if (p < written) {
      ++GlobalLineInfoStartPosCount[d];  // a wide control jumped over the line start
    }
  }
  GlobalParaCharCount[d] += width;
}

}  // namespace

int printJdxParaStartStart2JDXML() {
  if (GlobalParaDeep >= kDepths - 1) return 0;
  ++GlobalParaDeep;
  return 1;
}

int printJdxParaStartShortHead2JDXML(ParaHead *head) {
  int d = para_depth();
  GlobalParaStyleNum[d] = head->style;
  GlobalParaBrTag = head->charCount <= 1 ? 1 : 0;
  LineTable &table = GlobalParaLineInfo[d];
  table.starts.reset(new (std::nothrow) int[head->lineCount + 1]());
  if (!table.starts) return 0;
  table.lines = head->lineCount;
  table.starts[head->lineCount] = head->charCount;
  GlobalLineInfoCount[d] = 0;
  GlobalParaCharCount[d] = 0;
  GlobalLineInfoStartPosCount[d] = 0;
  return 1;
}

int printJdxPStyle2JDXML(pStyleExtended *shape) {
  int d = para_depth();
  open_paragraph_style();
  int align = align_index(shape->p.align);
  GlobalSaveLastParaAlign[d] = align;
  open_paragraph(align);
  GlobalParaLeftMargin[d] = shape->p.leftMargin / kUnitsPerBlank;
  GlobalParaIndent[d] = shape->p.indent / kUnitsPerBlank;
  if (preformatted() && GlobalParaIndent[d] > 0) blanks(GlobalParaIndent[d]);
  GlobalParaCenterAlign[d] = align == 2;
  GlobalCheckParaStyle = 1;
  return 1;
}

int printJdxParaStartLineInfo2JDXML(Line *line) {
  int d = para_depth();
  LineTable &table = GlobalParaLineInfo[d];
  if (!table.starts) return 1;
  int received = GlobalLineInfoCount[d];
  table.starts[received < table.lines ? received : table.lines] = line->start;
  ++GlobalLineInfoCount[d];
  return 1;
}

int printJdxParaStartEnd2JDXML() {
  int d = para_depth();
  if (GlobalCheckParaStyle == 0) {
    // The paragraph reuses the previous paragraph's shape.
    open_paragraph_style();
    int align = GlobalSaveLastParaAlign[d];
    open_paragraph(align);
    GlobalParaCenterAlign[d] = align == 2;
    if (preformatted() && GlobalParaIndent[d] > 0) blanks(GlobalParaIndent[d]);
  }
  if (preformatted()) blanks(GlobalParaLeftMargin[d]);
  GlobalCheckParaStyle = 0;
  return 1;
}

int printJdxTextStart2JDXML() { return 1; }
int printJdxTextEnd2JDXML() { return 1; }

int printJdxText2JDXML(unsigned short code) {
  track_position(1);
  return outChar(code, WriteCharCode);
}

int printJdxControlCodeStart2JDXML(unsigned short code) {
  if (GlobalControlDeep >= kDepths - 1) return 0;
  ++GlobalControlDeep;
  GlobalSaveControlCode[GlobalControlDeep] = code;
  if (code == 9) out("\t");
  if (code == 10) GlobalCheckFirstTableStart[control_depth()] = 1;
  GlobalCheckInHiddenComment = code == 15 ? 1 : 0;
  // Comments, headers, footers and notes do not appear in the page; comment
  // text is written raw through outHidden, which ignores the filter.
  if (code >= 15 && code <= 17 && OutPutFilter == 1) {
    OutPutFilter = 0;
    GlobalCheckOffFilter = control_depth();
  }
  track_position(RvControlWidth(GlobalSaveJdxVer, code));
  return 1;
}

int printJdxControlCodeEnd2JDXML() {
  int code = GlobalSaveControlCode[control_depth()];
  if (code == 15) GlobalCheckInHiddenComment = 0;
  if (code == 10) RvCloseBox();
  if (code >= 15 && code <= 17 && GlobalCheckOffFilter != 0 && GlobalCheckOffFilter == control_depth()) {
    GlobalCheckOffFilter = 0;
    OutPutFilter = 1;
  }
  if (GlobalControlDeep > 0) --GlobalControlDeep;
  return 1;
}

int printJdxParaEnd2JDXML() {
  int d = para_depth();
  if (GlobalCheckInHiddenComment) outHidden("\n");
  int style = GlobalParaStyleNum[d];
  const char *tag = style != 0 ? style_tag(style) : "";
  if (tag[0] != '\0' && !is_list_tag(tag)) {
    if (preformatted() && strcasecmp(tag, "PRE") == 0) {
      out("<!/PRE>");
    } else {
      if (strcasecmp(tag, "HR") == 0) GlobalCheckIsInHR = 0;
      if (!preformatted()) out("\n");
      outf("</%s>", tag);
    }
  }
  GlobalParaCenterAlign[d] = 0;
  GlobalParaLineInfo[d].starts.reset();
  GlobalParaLineInfo[d].lines = 0;
  if (GlobalParaDeep > 0) --GlobalParaDeep;
  return 1;
}

int printJdxCharInfoOpen2JDXML(cStyleExtended *, cStyleExt *shape) {
  if (shape == nullptr) return 1;
  outf("<FONT SIZE=%d", font_size(shape->size));
  if (shape->color != 0 && shape->color < 8) outf(" COLOR=%s", kColorNames[shape->color]);
  return out(">");
}

int printJdxCharInfoClose2JDXML() { return out("</FONT>"); }
int printJdxFontInfoOpen2JDXML(cStyleExtended *, cStyleExt *) { return 1; }
int printJdxFontInfoClose2JDXML() { return 1; }

int printJdxCharAttrOpen2JDXML(unsigned char attr) {
  if (OutPutCharAttr != 1) return 1;
  for (int bit = 0; bit < 7; ++bit)
    if (attr & (1 << bit)) outf("<%s>", kAttrTags[bit]);
  return 1;
}

int printJdxCharAttrClose2JDXML(unsigned char attr) {
  if (OutPutCharAttr != 1) return 1;
  for (int bit = 6; bit >= 0; --bit)
    if (attr & (1 << bit)) outf("</%s>", kAttrTags[bit]);
  return 1;
}
