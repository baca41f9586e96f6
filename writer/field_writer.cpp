// Pictures, lines, bookmarks, dates, numbers, and the fields that a web page
// does not show.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/control_records.h"
#include "reader/jdxml.h"
#include "reader/record_io.h"
#include "reader/shown_text.h"
#include "writer/output.h"
#include "writer/picture_names.h"
#include "writer/state.h"
#include "writer/table_writer.h"

namespace {

// The items of a picture that the page shows, whichever record held them.
struct PictureItems {
  bool border;
  unsigned char anchor, wrap;
  const uint16_t *margins;
  uint16_t width, height;
  char name[266];
};

template <typename Record>
void take_items(const Record &r, const unsigned char anchor, unsigned char wrap, uint16_t flags,
                const uint16_t *margins, uint16_t width, uint16_t height, PictureItems *items) {
  items->border = (flags & 1) != 0;
  items->anchor = anchor;
  items->wrap = wrap;
  items->margins = margins;
  items->width = width;
  items->height = height;
  size_t n = strnlen(r.name, sizeof r.name);
  if (n > sizeof r.name - 1) n = sizeof r.name - 1;  // the last byte never belongs to the name
  memcpy(items->name, r.name, n);
  items->name[n] = '\0';
}

// Horizontal lines span this many units at full page width.
constexpr int kFullWidth = 11281;
// Lines starting left of this are aligned to the left margin.
constexpr int kLeftMarginLimit = 1129;
// Lines rising by this much or more are not horizontal.
constexpr int kMaxRise = 251;
// Picture margins in pixels: units divided by this.
constexpr int kMarginUnitsPerPixel = 71;

int larger(int a, int b) { return a > b ? a : b; }

}  // namespace

int printJdxPictureCode2JDXML(NewPicture *v20, PictureH21 *v21, NewPicture30 *v30) {
  int given = (v20 != nullptr) + (v21 != nullptr) + (v30 != nullptr);
  if (given == 0 || given == 3) return 0;
  PictureItems items{};
  if (v20 != nullptr) {
    take_items(*v20, v20->anchor, v20->wrap, v20->flags, v20->margins, v20->width, v20->height, &items);
  } else if (v21 != nullptr) {
    const auto &b = v21->box;
    take_items(*v21, b.anchor, b.wrap, b.flags, b.margins, b.width, b.height, &items);
  } else {
    // Only pictures linked from a file or stored in the document are shown.
    if (v30->kind != 0 && v30->kind != 2) return 1;
    take_items(*v30, v30->anchor, v30->wrap, v30->flags, v30->margins, v30->width, v30->height, &items);
  }
  // A picture stored in the document lies in the picture folder under the
  // name it was written as; one it only names may also lie there under the
  // flat name of earlier versions. Only pictures nph-image sends are named.
  const bool stored = v30 != nullptr && v30->kind == 2;
  char name[512];
  if (!(stored ? RvPictureName(items.name, name, sizeof name) : RvLinkedPictureName(items.name, name, sizeof name)))
    return 1;
  // A flat name is the picture file's own bytes: the link carries them
  // percent-encoded, unconverted, so that it finds that file.
  char escaped[kEscapedSize];
  RvEscapeUrlAttribute(name, escaped, sizeof escaped);
  if (!ExternGlobalCheckPlugIn) out("\n");
  // The picture lies in the picture folder (IMAGE_PATH); its link is the
  // link shape's: for the CGI programs "/cgi-bin/nph-image" + IMAGE_PATH +
  // "/" + the name.
  char folder[kRequestValueSize + 1];
  snprintf(folder, sizeof folder, "%s/", IMAGEPath);
  char href[kHrefSize];
  if (OutPutLinks->Href(RvLinkKind::kPicture, folder, escaped, nullptr, nullptr, href, sizeof href) < 0)
    href[0] = '\0';
  outf("<IMG SRC=\"%s\"", href);
  if (items.border) out(" BORDER=1");
  outf(" WIDTH=%d HEIGHT=%d", RvPixels(items.width), RvPixels(items.height));
  int hspace = larger(items.margins[0], items.margins[1]) / kMarginUnitsPerPixel;
  int vspace = larger(items.margins[2], items.margins[3]) / kMarginUnitsPerPixel;
  if (hspace != 0) outf(" HSPACE=%d", hspace);
  if (vspace != 0) outf(" VSPACE=%d", vspace);
  out(items.anchor != 0 && items.wrap == 2 ? " ALIGN=LEFT" : " ALIGN=BOTTOM");
  return out(">");
}

int printJdxPictureCodeData2JDXML(long, void *) { return 1; }

int printJdxLineTypeCode2JDXML(LineType *line) {
  if (abs(line->y2 - line->y1) >= kMaxRise) return 1;
  int percent = abs(line->x2 - line->x1) * 100 / kFullWidth;
  out("<HR");
  if (percent != 100) outf(" WIDTH=%d%c", percent, '%');
  int size = RvPixels(line->thickness);
  if (size != 0) outf(" SIZE=%d", size);
  if ((line->x1 < line->x2 ? line->x1 : line->x2) < kLeftMarginLimit) out(" ALIGN=LEFT");
  return out(">");
}

// Bookmarks: a point becomes an empty named anchor, a range start opens a
// named anchor and the range end closes it. A piece of data holds whole
// records only when it is the first piece.
int printJdxSkipBlockCode2JDXML(unsigned short code, long length, unsigned char *chunk, int number) {
  if (code != 6) return 1;
  if (length % kBookmarkSize != 0) return 0;
  if (number != 0 || length < kBookmarkSize) return 1;
  BookmarkRec mark;
  RvCopyStruct(&mark, chunk, kBookmarkDesc);
  if (mark.type == 0 || mark.type == 1) {
    out("<A NAME=\"");
    outAttrText(mark.name, 16);
    out("\">");
  }
  if (mark.type == 0 || mark.type == 2) out("</A>");
  return 1;
}

int printJdxDateCode2JDXML(DateCode *, uint16_t *text) { return outText(text, 48); }

int printJdxAutoNumCode2JDXML(AutoNum *record) {
  if (record->code == 18) outf(" %d", record->number);
  return 1;
}

int printJdxOutLineCode2JDXML(OutLineCode *v20, OutLineCode21 *v21) {
  if (v20 != nullptr && v21 != nullptr) return 0;
  const std::string number = RvOutlineNumberText(v20, v21);
  if (!number.empty()) outf("%s", number.c_str());
  return 1;
}

int printJdxMailMergeCode2JDXML(MailMerge *v20, MailMerge21 *v21) { return v20 == nullptr || v21 == nullptr; }

int printJdxDateFormCode2JDXML(DateForm *) { return 1; }
int printJdxTabCtrlCode2JDXML(TabCtrl *) { return 1; }
int printJdxHeadEndNoteCode2JDXML(henode *) { return 1; }
int printJdxHwadFootNoteCode2JDXML(fnnode *) { return 1; }
int printJdxPageNumPosCode2JDXML(PageNum *) { return 1; }
int printJdxComposeCode2JDXML(Compose *) { return 1; }
int printJdxTocMarkCode2JDXML(TOC *) { return 1; }
int printJdxIndexCode2JDXML(Index *) { return 1; }
