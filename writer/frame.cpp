// The frame of a converted page: HTML, HEAD, TITLE, BODY, the administrator's
// header and footer, and the style-to-tag table.
#include <cstdlib>
#include <cstring>

#include "cgi/http_header.h"
#include "cgi/preamble.h"
#include "cgi/style.h"
#include "reader/container.h"
#include "reader/jdxml.h"
#include "reader/style_meaning.h"
#include "writer/output.h"
#include "writer/state.h"

// Per-document writer state: RvResetWriterState, called from printJdxDocStart2JDXML, sets each of
// these back to its value here, so a variable added here needs its line there too. The version
// stays 30 until a header names another.
int GlobalSaveJdxVer = 30;
int GlobalParaDeep = 0;
int GlobalControlDeep = 0;
int GlobalSaveControlCode[kDepths];
int GlobalParaStyleNum[kDepths];
int GlobalSaveLastParaAlign[kDepths];
int GlobalSaveLastListDeep[kDepths];
bool GlobalListOrdered[kDepths][kListLevels];
int GlobalParaLeftMargin[kDepths];
int GlobalParaIndent[kDepths];
int GlobalParaCenterAlign[kDepths];
int GlobalLineInfoCount[kDepths];
int GlobalParaCharCount[kDepths];
int GlobalLineInfoStartPosCount[kDepths];
int GlobalCheckHyperText[kDepths];
int GlobalCheckIsInTable[kDepths];
int GlobalCheckIsInCaption[kDepths];
int GlobalTotalStyleNum = 0;
int GlobalCheckParaStyle = 0;
int GlobalParaBrTag = 0;
int GlobalCheckIsInHR = 0;
int GlobalCheckOffFilter = 0;
int GlobalCheckInHiddenComment = 0;
int GlobalSaveTableWidth = 0;
int GlobalSaveTableHight = 0;
int GlobalSaveTabelJdxWidth = 0;
int GlobalSaveTableCapPos = 0;
int GlobalSaveTableMargin = 0;
int GlobalHyperTextCount = 0;
int GlobalCheckFirstTableStart[kDepths];
StyleTag *GlobalStyleTag = nullptr;

namespace {

// "[문서의 처음]" (the start of the document) in EUC-KR: the anchor that a
// document's links to its own beginning point at.
constexpr const char *kStartAnchor =
    "<A NAME=\"[\xB9\xAE\xBC\xAD\xC0\xC7 \xC3\xB3\xC0\xBD]\"></A>";
// "지은이 없음" (no author) in EUC-KR.
constexpr const char *kNoAuthor = "\xC1\xF6\xC0\xBA\xC0\xCC \xBE\xF8\xC0\xBD";

// Takes the array by reference, so sizeof covers all N ints rather than a pointer's size; a
// pointer argument does not compile.
template <std::size_t N>
void clear(int (&values)[N]) {
  memset(values, 0, sizeof values);
}

bool preformatted() { return ExternGlobalCheckPlugIn != 0; }

// What "%s" of the HEADER and FOOTER files stands for.
const char *RvPathInfo() { return OutPutPathInfo != nullptr ? OutPutPathInfo : getenv("PATH_INFO"); }

// Writes a zero-terminated summary string, or the fallback when it is empty.
void summary_text(const uint16_t *codes, int max, const char *fallback) {
  // A string whose first code is zero counts as empty; otherwise outText stops at max codes or at
  // the first zero.
  if (codes[0] == 0)
    out(fallback);
  else
    outText(codes, max);
}

}  // namespace

// Setting the pointer to null makes a second call harmless: the table is freed both when a style
// list starts and at the document's end.
void RvFreeStyleTags() {
  free(GlobalStyleTag);
  GlobalStyleTag = nullptr;
}

void RvResetWriterState() {
  GlobalSaveJdxVer = 30;
  GlobalParaDeep = 0;
  GlobalControlDeep = 0;
  clear(GlobalSaveControlCode);
  clear(GlobalParaStyleNum);
  clear(GlobalSaveLastParaAlign);
  clear(GlobalSaveLastListDeep);
  memset(GlobalListOrdered, 0, sizeof GlobalListOrdered);
  clear(GlobalParaLeftMargin);
  clear(GlobalParaIndent);
  clear(GlobalParaCenterAlign);
  clear(GlobalLineInfoCount);
  clear(GlobalParaCharCount);
  clear(GlobalLineInfoStartPosCount);
  clear(GlobalCheckHyperText);
  clear(GlobalCheckIsInTable);
  clear(GlobalCheckIsInCaption);
  GlobalTotalStyleNum = 0;
  GlobalCheckParaStyle = 0;
  GlobalParaBrTag = 0;
  GlobalCheckIsInHR = 0;
  GlobalCheckOffFilter = 0;
  GlobalCheckInHiddenComment = 0;
  // The hidden-comment filter starts afresh too, so a tag left open in one document's hidden
  // comments cannot carry into the next.
  RvResetHiddenMarkup();
  GlobalSaveTableWidth = 0;
  GlobalSaveTableHight = 0;
  GlobalSaveTabelJdxWidth = 0;
  GlobalSaveTableCapPos = 0;
  GlobalSaveTableMargin = 0;
  GlobalHyperTextCount = 0;
  clear(GlobalCheckFirstTableStart);
}

int printJdxDocStart2JDXML() {
  // Runs in every pass: the state is reset even while OutPutFilter is off and out writes nothing.
  RvResetWriterState();
  return out("<HTML>\n");
}

int printJdxDocHeaderStartStart2JDXML() {
  if (OutPutHeader != 1) return 1;
  out("<HEAD>\n");
  // Pages served without an HTTP header declare their code themselves.
  if (OutPutFilter == 1 && RvPageHeadLines != nullptr) RvPageHeadLines(RvOutputStream(), "EUC-KR");
  if (preformatted())
    return out("<META NAME=\"GENERATOR\" CONTENT=\"HTML document by JDX to HTML (JDX/CGI)\">\n");
  return out("<META NAME=\"GENERATOR\" CONTENT=\"HTML document by Jdxw 96\">\n");
}

int printJdxHeader2JDXML(jdx_v20 *header) {
  int version = RvJdxVersion(header->signature);
  // A signature RvJdxVersion does not know gives 0: the call fails and the version saved before
  // stays.
  if (version == 0) return 0;
  GlobalSaveJdxVer = version;
  return 1;
}

int printJdxSummary2JDXML(SummaryInfo *summary) {
  // The title takes the first kSummaryAuthor codes of the summary text and the author the rest,
  // each written up to its own share.
  const uint16_t *title = summary->text;
  const uint16_t *author = summary->text + kSummaryAuthor;
  const int title_max = kSummaryAuthor;
  const int author_max = kSummaryChars - kSummaryAuthor;
  if (OutPutHeader == 1) {
    out("<TITLE>");
    summary_text(title, title_max, "Untitled");
    out("</TITLE>\n");
  }
  // The cells are written whatever OutPutFilter was, by switching it on for them; afterwards it is
  // left at 0.
  if (RvOutPutSummaryInfo == 1) {
    OutPutFilter = 1;
    out("<td>");
    summary_text(title, title_max, "Untitled");
    out("</td>");
    out("<td>");
    summary_text(author, author_max, kNoAuthor);
    out("</td>");
    OutPutFilter = 0;
  }
  return 1;
}

int printJdxInfoBlock2JDXML(unsigned short, char *) { return 1; }
int printJdxFontLanguageStart2JDXML(int) { return 1; }
int printJdxFontLanguageEnd2JDXML(int) { return 1; }
int printJdxFontName2JDXML(int, char *) { return 1; }
int printJdxCStyle2JDXML(void *) { return 1; }
int printJdxDocHeaderStartEnd2JDXML() { return 1; }

int printJdxDocHeaderEnd2JDXML() { return OutPutHeader == 1 ? out("</HEAD>\n") : 1; }

int printJdxStyleStart2JDXML(int count) {
  // The old table goes first, so a negative count or a failed allocation leaves no table, and the
  // style calls that follow do nothing. calloc zeroes each entry, so a style never named keeps an
  // empty name.
  RvFreeStyleTags();
  if (count < 0) return 0;
  GlobalStyleTag = static_cast<StyleTag *>(calloc(static_cast<std::size_t>(count) + 1, sizeof(StyleTag)));
  if (GlobalStyleTag == nullptr) return 0;
  GlobalTotalStyleNum = count;
  return 1;
}

int printJdxStyle2JDXML(int index, char *name) {
  // Indices outside 0 to count-1 are skipped; the memset keeps the name terminated even when
  // strncpy fills all but the last byte.
  if (GlobalStyleTag == nullptr || index < 0 || index >= GlobalTotalStyleNum) return 1;
  StyleTag &entry = GlobalStyleTag[index];
  memset(entry.name, 0, sizeof entry.name);
  strncpy(entry.name, name, sizeof entry.name - 1);
  return 1;
}

int printJdxStyleEnd2JDXML() {
  for (int i = 0; GlobalStyleTag != nullptr && i < GlobalTotalStyleNum; ++i) {
    StyleTag &entry = GlobalStyleTag[i];
    // Each tag is derived from its style's name through RvStyleTag, cut if need be to the tag
    // buffer.
    snprintf(entry.tag, sizeof entry.tag, "%s", RvStyleTag(entry.name));
  }
  return 1;
}

int printJdxDocBodyStart2JDXML() {
  char attributes[512];
  StyleBodyAttributes(Style, attributes, sizeof attributes);
  outf("\n<BODY %s>\n", attributes);
  // The administrator's header follows BODY only while ordinary output is on and the style names a
  // HEADER file; its "%s" becomes RvPathInfo().
  if (OutPutFilter == 1 && Style.HEADER[0] != '\0') {
    write_zel_preamble_to(RvOutputStream(), Style.HEADER, RvPathInfo());
  }
  out(preformatted() ? "\n<PRE>" : "\n");
  return out(kStartAnchor);
}

int printJdxDocBodyEnd2JDXML() {
  // The hidden-comment filter is finished before the footer, so nothing it held back lands after
  // the administrator's text.
  RvFinishHiddenMarkup();
  if (OutPutFilter == 1 && Style.FOOTER[0] != '\0') {
    write_zel_preamble_to(RvOutputStream(), Style.FOOTER, RvPathInfo());
  }
  out("\n</BODY>\n");
  if (preformatted()) out("\n</PRE>");
  return 1;
}

int printJdxDocEnd2JDXML() {
  RvFreeStyleTags();
  return out("\n</HTML>\n");
}
