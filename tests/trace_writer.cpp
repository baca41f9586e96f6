#include "tests/trace_writer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "reader/jdxml.h"
#include "reader/record_io.h"

int RvOutPutSummaryInfo = 0;
int OutPutCharInfo = 0;

namespace {

std::string Log;
std::vector<std::string> Open;
int Calls = 0;
int FailAt = 0;
bool Nested = true;

void line(const char *format, ...) __attribute__((format(printf, 1, 2)));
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

int result() { return ++Calls == FailAt ? 0 : 1; }

int open(const char *what) {
  line("%s", what);
  Open.push_back(what);
  return result();
}

int close(const char *opened, const char *what) {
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
  static char skip[8192];
  line("EmbPic \"%s\" %ld", name, length);
  while (length > 0) {
    long piece = length < static_cast<long>(sizeof skip) ? length : static_cast<long>(sizeof skip);
    if (!Source.read_block(skip, piece, stream)) return 0;
    length -= piece;
  }
  return result();
}
