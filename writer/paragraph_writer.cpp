// Paragraphs, text runs, character shapes and the framing of control codes.
#include "reader/jdxml.h"
#include "writer/output.h"
#include "writer/state.h"

namespace {

// Colour names by colour index of a character shape; black writes no colour.
constexpr const char *kColorNames[8] = {"BLACK", "BLUE", "GREEN", "AQUA", "RED", "PURPLE", "YELLOW", "WHITE"};

// Tags of the attribute bits, bit 0 first; bit 7 has none.
constexpr const char *kAttrTags[7] = {"I", "B", "U", "BLINK", "B", "SUP", "SUB"};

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

}  // namespace

int printJdxParaStartStart2JDXML() {
  ++GlobalParaDeep;
  return 1;
}

int printJdxParaStartShortHead2JDXML(ParaHead *head) {
  GlobalParaStyleNum[depth_index(GlobalParaDeep)] = head->style;
  GlobalParaBrTag = head->charCount <= 1;
  return 1;
}

int printJdxPStyle2JDXML(pStyleExtended *) { return 1; }
int printJdxParaStartLineInfo2JDXML(Line *) { return 1; }
int printJdxParaStartEnd2JDXML() { return 1; }
int printJdxTextStart2JDXML() { return 1; }
int printJdxTextEnd2JDXML() { return 1; }

int printJdxText2JDXML(unsigned short code) { return outChar(code, WriteCharCode); }

int printJdxControlCodeStart2JDXML(unsigned short code) {
  ++GlobalControlDeep;
  GlobalSaveControlCode[depth_index(GlobalControlDeep)] = code;
  return 1;
}

int printJdxControlCodeEnd2JDXML() {
  --GlobalControlDeep;
  return 1;
}

int printJdxParaEnd2JDXML() {
  --GlobalParaDeep;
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
