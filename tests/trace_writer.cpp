/*
 * Replaces the writer's printJdx…2JDXML callbacks with versions that record each call as one line
 * of a text log, which tests compare after running the reader. Callbacks that open an element push
 * a key on a stack, and callbacks that close one pop it. Each log line is indented two blanks per
 * open key, and a close that does not match the top key marks the trace as not nested. Every
 * callback result is counted, and the one whose count equals TraceReset's fail_at returns 0
 * instead of 1. TraceReset must run before each trace, since all this state is global.
 */
#include "tests/trace_writer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "reader/box_info.h"
#include "reader/jdxml.h"
#include "reader/record_io.h"

// These output switches are defined here at zero; no callback in this file reads them.
int RvOutPutSummaryInfo = 0;
int OutPutCharInfo = 0;

namespace {

// Log is the text that TraceLog returns; Open holds the keys of elements that are not yet closed.
std::string Log;
std::vector<std::string> Open;
// Calls counts results since the last reset, FailAt names the call that returns 0, and Nested
// turns false on the first mismatched close.
int Calls = 0;
int FailAt = 0;
bool Nested = true;

void line(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A line is cut at the 511 characters that vsnprintf keeps. The indent is taken before an open's
// push or after a close's pop, so a start line and its end line share a depth and the lines
// between them sit two blanks deeper.
void line(const char *format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  Log.append(2 * Open.size(), ' ');
  Log += buf;
  Log += '\n';
}

// After the increment Calls is at least 1, so a FailAt of 0 never fails. With TraceReset(3), the
// third callback returns 0 and all the others return 1.
int result() { return ++Calls == FailAt ? 0 : 1; }

int open(const char *what) {
  line("%s", what);
  Open.push_back(what);
  return result();
}

int close(const char *opened, const char *what) {
  // On a mismatch the stack is left unchanged, so the unmatched key stays open and later lines
  // keep its indent.
  if (Open.empty() || Open.back() != opened) {
    Nested = false;
  } else {
    Open.pop_back();
  }
  line("%s", what);
  return result();
}

int call(const char *format, ...) __attribute__((format(printf, 1, 2)));
int call(const char *format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  line("%s", buf);
  return result();
}

std::string text16(const uint16_t *codes, int max) {
  std::string s;
  // Printable ASCII is copied as it is, and other codes appear as four hex digits in angle
  // brackets, so 0x8861 shows as <8861>. Reading stops at a zero or after max codes.
  for (int i = 0; i < max && codes[i] != 0; ++i) {
    char buf[16];
    if (codes[i] >= 32 && codes[i] < 127)
      s += static_cast<char>(codes[i]);
    else {
      snprintf(buf, sizeof buf, "<%04X>", codes[i]);
      s += buf;
    }
  }
  return s;
}

}  // namespace

const std::string &TraceLog() { return Log; }

void TraceReset(int fail_at) {
  Log.clear();
  Open.clear();
  Calls = 0;
  FailAt = fail_at;
  Nested = true;
}

bool TraceNested() { return Nested; }

int printJdxDocStart2JDXML() { return open("DocStart"); }
int printJdxDocEnd2JDXML() { return close("DocStart", "DocEnd"); }
int printJdxDocHeaderStartStart2JDXML() { return open("HeaderStart"); }
int printJdxHeader2JDXML(jdx_v20 *h) {
  return call("Header refused=%u compressed=%u info=%u", h->info.refused, h->compressed, h->infoLength);
}
int printJdxSummary2JDXML(SummaryInfo *s) {
  // The summary text is split at kSummaryAuthor: the title runs from the start, and the author
  // runs from there to kSummaryChars.
  return call("Summary title=\"%s\" author=\"%s\"", text16(s->text, kSummaryAuthor).c_str(),
              text16(s->text + kSummaryAuthor, kSummaryChars - kSummaryAuthor).c_str());
}
int printJdxInfoBlock2JDXML(unsigned short id, char *data) { return call("InfoBlock %u \"%s\"", id, data); }
int printJdxFontLanguageStart2JDXML(int t) { return call("FontTable %d", t); }
int printJdxFontName2JDXML(int i, char *name) { return call("  Font %d \"%s\"", i, name); }
int printJdxFontLanguageEnd2JDXML(int t) { return call("FontTableEnd %d", t); }
int printJdxStyleStart2JDXML(int count) { return call("Styles %d", count); }
int printJdxStyle2JDXML(int i, char *name) { return call("  Style %d \"%s\"", i, name); }
int printJdxStyleEnd2JDXML() { return call("StylesEnd"); }
int printJdxCStyle2JDXML(void *) { return call("CStyle"); }
int printJdxDocHeaderStartEnd2JDXML() { return call("HeaderStartEnd"); }
int printJdxDocHeaderEnd2JDXML() { return close("HeaderStart", "HeaderEnd"); }
int printJdxDocBodyStart2JDXML() { return open("BodyStart"); }
int printJdxDocBodyEnd2JDXML() { return close("BodyStart", "BodyEnd"); }

int printJdxParaStartStart2JDXML() { return open("Para"); }
int printJdxParaStartShortHead2JDXML(ParaHead *h) {
  return call("Head count=%u lines=%u style=%u", h->charCount, h->lineCount, h->style);
}
int printJdxPStyle2JDXML(pStyleExtended *p) {
  return call("PStyle margin=%u indent=%d align=%u", p->p.leftMargin, p->p.indent, p->p.align);
}
int printJdxParaStartLineInfo2JDXML(Line *l) { return call("Line %u", l->start); }
int printJdxParaStartEnd2JDXML() { return call("ParaStartEnd"); }
int printJdxTextStart2JDXML() { return open("Text"); }
int printJdxText2JDXML(unsigned short c) {
  if (c >= 32 && c < 127) return call("'%c'", c);
  return call("0x%04X", c);
}
int printJdxTextEnd2JDXML() { return close("Text", "TextEnd"); }
int printJdxControlCodeStart2JDXML(unsigned short code) {
  char what[32];
  snprintf(what, sizeof what, "Control %u", code);
  // The line includes the code, but the key pushed is the fixed "Control", because open() would
  // push the whole text and no close key could match it. CharInfo, Attr, Box and Cell work the
  // same way.
  line("%s", what);
  Open.push_back("Control");
  return result();
}
int printJdxControlCodeEnd2JDXML() { return close("Control", "ControlEnd"); }
int printJdxParaEnd2JDXML() { return close("Para", "ParaEnd"); }
int printJdxCharInfoOpen2JDXML(cStyleExtended *, cStyleExt *s) {
  line("CharInfo size=%u color=%u", s != nullptr ? s->size : 0, s != nullptr ? s->color : 0);
  Open.push_back("CharInfo");
  return result();
}
int printJdxCharInfoClose2JDXML() { return close("CharInfo", "CharInfoEnd"); }
int printJdxFontInfoOpen2JDXML(cStyleExtended *, cStyleExt *) { return open("FontInfo"); }
int printJdxFontInfoClose2JDXML() { return close("FontInfo", "FontInfoEnd"); }
int printJdxCharAttrOpen2JDXML(unsigned char a) {
  line("Attr 0x%02X", a);
  Open.push_back("Attr");
  return result();
}
int printJdxCharAttrClose2JDXML(unsigned char a) {
  (void)a;
  return close("Attr", "AttrEnd");
}
int SaveEmbPicFile(char *name, long length, FILE *stream) {
  // The picture bytes are read and discarded in pieces of at most 8192, so the stream ends up just
  // past the picture. A short read returns 0 without calling result(), so it does not count toward
  // FailAt.
  static char skip[8192];
  line("EmbPic \"%s\" %ld", name, length);
  while (length > 0) {
    long piece = length < static_cast<long>(sizeof skip) ? length : static_cast<long>(sizeof skip);
    if (!Source.read_block(skip, piece, stream)) return 0;
    length -= piece;
  }
  return result();
}

int printJdxSkipBlockCode2JDXML(unsigned short code, long length, unsigned char *, int number) {
  return call("SkipBlock %u length=%ld piece=%d", code, length, number);
}
int printJdxDateFormCode2JDXML(DateForm *) { return call("DateForm"); }
int printJdxDateCode2JDXML(DateCode *, uint16_t *text) { return call("Date \"%s\"", text16(text, 48).c_str()); }
int printJdxTabCtrlCode2JDXML(TabCtrl *) { return call("Tab"); }
int printJdxBoxCodeStart2JDXML(TxtBox *box, int, unsigned *mode) {
  *mode = 0;
  line("Box cells=%d width=%u", box->cellCount, box->width);
  Open.push_back("Box");
  return result();
}
int printJdxBoxCodeCellNextLine2JDXML() { return call("Row"); }
int printJdxBoxCodeCellStart2JDXML(cellInfoNode *node, unsigned) {
  line("Cell %d colspan=%d rowspan=%d", node->index(), node->colSpan, node->rowSpan);
  Open.push_back("Cell");
  return result();
}
int printJdxBoxCodeCellEnd2JDXML() { return close("Cell", "CellEnd"); }
int printJdxBoxCodeCaptionStart2JDXML() { return open("Caption"); }
int printJdxBoxCodeCaptionEnd2JDXML() { return close("Caption", "CaptionEnd"); }
int printJdxBoxCodeEnd2JDXML() { return close("Box", "BoxEnd"); }
int printJdxPictureCode2JDXML(NewPicture *a, PictureH21 *b, NewPicture30 *c) {
  // The name comes from the first of the three records that is not null, or is empty when all
  // three are null; at most 40 characters are printed.
  const char *name = a != nullptr ? a->name : b != nullptr ? b->name : c != nullptr ? c->name : "";
  return call("Picture \"%.40s\"", name);
}
int printJdxPictureCodeData2JDXML(long, void *) { return call("PictureData"); }
int printJdxLineTypeCode2JDXML(LineType *l) { return call("Line %d,%d-%d,%d", l->x1, l->y1, l->x2, l->y2); }
int printJdxHeadEndNoteCode2JDXML(henode *) { return call("HeaderFooter"); }
int printJdxHwadFootNoteCode2JDXML(fnnode *) { return call("Note"); }
int printJdxAutoNumCode2JDXML(AutoNum *a) { return call("AutoNum %u %d", a->code, a->number); }
int printJdxPageNumPosCode2JDXML(PageNum *) { return call("PageNum"); }
int printJdxMailMergeCode2JDXML(MailMerge *, MailMerge21 *) { return call("MailMerge"); }
int printJdxComposeCode2JDXML(Compose *) { return call("Compose"); }
int printJdxTocMarkCode2JDXML(TOC *) { return call("Toc"); }
int printJdxIndexCode2JDXML(Index *) { return call("Index"); }
int printJdxOutLineCode2JDXML(OutLineCode *a, OutLineCode21 *b) {
  // The level comes from the first outline record that is not null, and is 0 when both are null.
  return call("Outline %u", a != nullptr ? a->level : b != nullptr ? b->level : 0);
}
