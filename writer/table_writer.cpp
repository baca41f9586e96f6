// Boxes: tables with their rows, cells and captions, and the hyperlink buttons
// of 3.0 documents, which become links to other documents.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "reader/box_info.h"
#include "reader/charconv.h"
#include "reader/container.h"
#include "reader/jdxml.h"
#include "reader/shown_text.h"
#include "reader/strcase.h"
#include "writer/output.h"
#include "writer/state.h"
#include "writer/table_writer.h"

namespace {

constexpr const char *kCellColors[8] = {"BLACK", "BLUE", "GREEN", "AQUA", "RED", "PURPLE", "YELLOW", "WHITE"};

// Boxes without cells write nothing at all, per control depth.
int GlobalCheckEmptyBox[kDepths];

bool preformatted() { return ExternGlobalCheckPlugIn != 0; }
int control_depth() { return depth_index(GlobalControlDeep); }
bool paragraph_centred() { return GlobalParaCenterAlign[depth_index(GlobalParaDeep)] != 0; }


void write_target(char *target) {
  char escaped[kEscapedSize];
  if (RvIsLocalFileTarget(target)) {
    RvEscapeAttribute(target, escaped, sizeof escaped);
    outfKs("FILE:///%s", escaped);
    return;
  }
  if (RvIsMailtoTarget(target)) {
    const char *address = target + 6;
    if (*address == ':') ++address;
    RvEscapeAttribute(address, escaped, sizeof escaped);
    outfKs("mailto:%s", escaped);
    return;
  }
  // Paths from the request are the server's bytes and the target is in the
  // document's Johab code: both reach the link as KS bytes, percent-encoded,
  // so that the server hands the converter the file's own name.
  // What the link looks like is the link shape's to say (the CGI programs'
  // form is one shape of several).
  char href[kHrefSize];
  if (target[0] == '\0') {
    RvEscapeUrlAttribute(JDXFile, escaped, sizeof escaped);
    if (OutPutLinks->Href(RvLinkKind::kDocument, "", escaped, JDXQuery, nullptr, href, sizeof href) >= 0)
      outf("%s", href);
    return;
  }
  char ks[kEscapedSize];
  if (strnlen(target, sizeof ks) >= sizeof ks) return;
  strkssm2ks(ks, target);
  strlwr(ks);
  char path[kEscapedSize];
  RvEscapeUrlAttribute(JDXPath, path, sizeof path);
  RvEscapeUrlAttribute(RvTargetDocumentName(ks), escaped, sizeof escaped);
  if (OutPutLinks->Href(RvLinkKind::kDocument, path, escaped, JDXQuery, nullptr, href, sizeof href) >= 0)
    outf("%s", href);
}

void open_hyperlink() {
  if (ExternGlobalHyperText == nullptr || GlobalHyperTextCount >= ExternGlobalHyperTextNumber) return;
  HyperTextEntry &entry = ExternGlobalHyperText[GlobalHyperTextCount];
  if (!preformatted()) out("\n");
  out("<A HREF=\"");
  write_target(entry.target);
  if (entry.kind != 2 && !RvIsMailtoTarget(entry.target)) {
    out("#");
    outAttrText(entry.label, 16);
  }
  out("\">");
  ++GlobalHyperTextCount;
}

void write_cell(const cellInfoNode *node) {
  const Cell &cell = node->cell();
  out("\n<TD");
  if (cell.valign == 0) out(" VALIGN=TOP");
  if (cell.valign == 1) out(" VALIGN=MIDDLE");
  if (node->colSpan != 1) outf(" COLSPAN=%d", node->colSpan);
  if (node->rowSpan != 1) outf(" ROWSPAN=%d", node->rowSpan);
  if (cell.shading >= 90 && cell.color < 8) outf(" BGCOLOR=%s", kCellColors[cell.color]);
  // A box of width 0 gives no percentages.
  if (GlobalSaveTabelJdxWidth != 0) outf(" WIDTH=%d%c", cell.width * 100 / GlobalSaveTabelJdxWidth, '%');
  out(">");
  if (preformatted()) out("<PRE>");
}

}  // namespace

int RvPixels(long units) { return static_cast<int>(units * 1.7 / 25); }

int printJdxBoxCodeStart2JDXML(TxtBox *box, int, unsigned *table_mode) {
  int d = control_depth();
  GlobalCheckEmptyBox[d] = box->cellCount == 0;
  bool button = (box->flags & 0x10) != 0 && ExternGlobalHyperText != nullptr &&
                GlobalHyperTextCount < ExternGlobalHyperTextNumber;
  GlobalCheckHyperText[d] = button ? 1 : 0;
  *table_mode = button ? 1 : 0;
  if (!button && !GlobalCheckEmptyBox[d]) {
    if (preformatted()) out("\n</PRE>");
    if (paragraph_centred()) out("\n<CENTER>");
  }
  GlobalSaveTableWidth = RvPixels(box->width);
  GlobalSaveTableHight = RvPixels(box->height);
  GlobalSaveTabelJdxWidth = box->width;
  GlobalSaveTableCapPos = box->captionPos;
  int margin = *std::max_element(box->margins, box->margins + 4);
  GlobalSaveTableMargin = margin > 0 ? RvPixels(margin) : 0;
  return 1;
}

int printJdxBoxCodeCellNextLine2JDXML() {
  if (GlobalCheckFirstTableStart[control_depth()] == 0) out("\n<TR>");
  return 1;
}

int printJdxBoxCodeCellStart2JDXML(cellInfoNode *node, unsigned table_mode) {
  int d = control_depth();
  if (GlobalCheckFirstTableStart[d] == 1) {
    GlobalCheckFirstTableStart[d] = 0;
    if (table_mode == 1) {
      open_hyperlink();
    } else {
      outf("\n<TABLE BORDER=%d CELLPADDING=%d WIDTH=%d HEIGHT=%d>", node->cell().border, GlobalSaveTableMargin,
           GlobalSaveTableWidth, GlobalSaveTableHight);
      GlobalCheckIsInTable[d] = 1;
    }
  }
  // The cells of a button are the link's text.
  if (table_mode == 1) return 1;
  write_cell(node);
  return 1;
}

int printJdxBoxCodeCellEnd2JDXML() {
  if (GlobalCheckHyperText[control_depth()]) return 1;
  if (preformatted()) out("</PRE>");
  return out("</TD>");
}

int printJdxBoxCodeCaptionStart2JDXML() {
  int d = control_depth();
  // Captions of buttons, pictures and boxes that wrote no table are hidden.
  if (OutPutFilter == 1 && !GlobalCheckIsInTable[d]) {
    OutPutFilter = 0;
    GlobalCheckOffFilter = kDepths + d;
  }
  GlobalCheckIsInCaption[d] = 1;
  out("\n<CAPTION");
  if (GlobalSaveTableCapPos == 0) out(" ALIGN=BOTTOM");
  return out(">");
}

int printJdxBoxCodeCaptionEnd2JDXML() {
  out("</CAPTION>\n");
  int d = control_depth();
  if (GlobalCheckOffFilter == kDepths + d) {
    OutPutFilter = 1;
    GlobalCheckOffFilter = 0;
  }
  GlobalCheckIsInCaption[d] = 0;
  return 1;
}

int printJdxBoxCodeEnd2JDXML() { return 1; }

void RvCloseBox() {
  int d = control_depth();
  if (GlobalCheckHyperText[d]) {
    out("</A>");
    GlobalCheckHyperText[d] = 0;
    return;
  }
  if (GlobalCheckEmptyBox[d]) {
    GlobalCheckEmptyBox[d] = 0;
    return;
  }
  out("\n</TABLE>");
  GlobalCheckIsInTable[d] = 0;
  if (paragraph_centred()) out("\n</CENTER>");
  if (preformatted()) {
    out("\n<PRE>");
    if (paragraph_centred()) outf("\n<P ALIGN=%s>", "CENTER");
  }
}
