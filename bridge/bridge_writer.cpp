// The writer functions that the reader drives, on a librevenge text
// interface. The reader reads each document twice: the scan pass loads the
// hyperlink table and the pictures stored in the document, the output pass
// drives the interface. Text is collected into runs; a run's character shape
// becomes a span, a paragraph's style a named paragraph style, a heading or a
// list level as the style's name says (reader/style_meaning.h).
#include <librevenge/librevenge.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/bridge_state.h"
#include "reader/box_info.h"
#include "reader/container.h"
#include "reader/control_records.h"
#include "reader/jdxml.h"
#include "reader/record_io.h"
#include "reader/shown_text.h"
#include "reader/style_meaning.h"

using librevenge::RVNGPropertyList;
using librevenge::RVNGPropertyListVector;

// Reader pass flags, defined here and switched by the pass setters in bridge.cpp.
int RvOutPutSummaryInfo = 0;
int OutPutCharInfo = 0;

// The one conversion state that all writer files share, reset by convert_stream.
BridgeDocument Doc;

namespace {

// Document lengths are in 1800ths of an inch: a margin of 900 is 0.5 in.
constexpr double kUnitsPerInch = 1800.0;
// Sizes are in 25ths of a point: size 250 gives 10 pt.
constexpr double kUnitsPerPoint = 25.0;
constexpr const char *kColours[8] = {"#000000", "#0000ff", "#008000", "#00ffff",
                                     "#ff0000", "#800080", "#ffff00", "#ffffff"};
constexpr unsigned char kItalic = 0x01, kBold = 0x02, kUnderline = 0x04, kOutline = 0x08, kShadow = 0x10,
                        kSuper = 0x20, kSub = 0x40;

// Null in the scan pass; helpers that call through it run only when active() or Doc.out has been
// checked.
librevenge::RVNGTextInterface *out() { return Doc.out; }

// Writing happens in the output pass, outside hidden text.
bool active() { return Doc.out != nullptr && Doc.suppressed == 0; }

double inches(long units) { return static_cast<double>(units) / kUnitsPerInch; }

// Stops at the first zero code or after max codes, whichever comes first.
std::string text16(const uint16_t *codes, int max) {
  std::string s;
  for (int i = 0; i < max && codes[i] != 0; ++i) BridgeAppendChar(codes[i], &s);
  return s;
}

// at_space is taken from the last byte handed over, so BridgeSeparateWords can tell whether the
// paragraph already ends in a blank.
void flush_text() {
  if (Doc.pending.empty() || Doc.out == nullptr) return;
  Doc.at_space = Doc.pending.back() == ' ';
  Doc.out->insertText(librevenge::RVNGString(Doc.pending.c_str()));
  Doc.pending.clear();
}

// The context whose paragraph takes text: cells of a hyperlink button write
// into the paragraph around the button.
BridgeContext &text_context() {
  // Searches from the innermost context outwards. If every context is inline, the body context is
  // used, so Doc.contexts must hold at least that one.
  for (auto it = Doc.contexts.rbegin(); it != Doc.contexts.rend(); ++it)
    if (!it->inline_text) return *it;
  return Doc.contexts.front();
}

void close_span(BridgeContext &c) {
  if (!c.span_open) return;
  // Pending text belongs to the span being closed, so it is handed over first.
  flush_text();
  out()->closeSpan();
  c.span_open = false;
}

// A shape change ends the run written so far.
void shape_changed() {
  // Nothing to close in the scan pass or before the document starts.
  if (Doc.out == nullptr || Doc.contexts.empty()) return;
  close_span(text_context());
}

// Out-of-range tables or indexes get a static empty string, so callers can keep a reference.
const std::string &font_name(int table, int index) {
  static const std::string none;
  if (table < 0 || table >= kBridgeFontTables) return none;
  const std::vector<std::string> &names = Doc.fonts[table];
  return index >= 0 && index < static_cast<int>(names.size()) ? names[index] : none;
}

// Character properties of a tag given to a whole paragraph by its style.
void tag_character_properties(const std::string &tag, RVNGPropertyList *p) {
  if (tag == "EM" || tag == "CITE" || tag == "DFN" || tag == "VAR" || tag == "ADDRESS") {
    p->insert("fo:font-style", "italic");
    p->insert("style:font-style-asian", "italic");
  }
  if (tag == "STRONG" || tag == "DT") {
    p->insert("fo:font-weight", "bold");
    p->insert("style:font-weight-asian", "bold");
  }
  if (tag == "CODE" || tag == "KBD" || tag == "SAMP" || tag == "PRE") {
    p->insert("style:font-name", "Monospace");
  }
}

void span_properties(RVNGPropertyList *p) {
  const BridgeShape &s = Doc.shape;
  // The paragraph tag's properties go in first, and the run's own shape then sets the same keys
  // last.
  if (Doc.style_tag != nullptr) tag_character_properties(*Doc.style_tag, p);
  if (s.has_size && s.size > 0) {
    double points = s.size / kUnitsPerPoint;
    p->insert("fo:font-size", points, librevenge::RVNG_POINT);
    p->insert("style:font-size-asian", points, librevenge::RVNG_POINT);
  }
  // Colour 0 and indexes of 8 or more are left to the default colour.
  if (s.has_size && s.color > 0 && s.color < 8) p->insert("fo:color", kColours[s.color]);
  if (s.has_fonts) {
    // The first font table names the Korean fonts, the second the Latin
    // ones; a document with one table uses it for both.
    const std::string &korean = font_name(0, s.fonts[0]);
    // Copied, not referenced, because it may be replaced by the Korean name.
    std::string latin = font_name(1, s.fonts[1]);
    if (latin.empty()) latin = korean;
    if (!korean.empty()) p->insert("style:font-name-asian", korean.c_str());
    if (!latin.empty()) p->insert("style:font-name", latin.c_str());
  }
  unsigned char a = s.attr;
  if (a & kItalic) {
    p->insert("fo:font-style", "italic");
    p->insert("style:font-style-asian", "italic");
  }
  if (a & kBold) {
    p->insert("fo:font-weight", "bold");
    p->insert("style:font-weight-asian", "bold");
  }
  if (a & kUnderline) {
    p->insert("style:text-underline-type", "single");
    p->insert("style:text-underline-style", "solid");
  }
  if (a & kOutline) p->insert("style:text-outline", "true");
  if (a & kShadow) p->insert("fo:text-shadow", "1pt 1pt");
  // If both bits are set, the subscript wins because it is inserted last.
  if (a & kSuper) p->insert("style:text-position", "super 58%");
  if (a & kSub) p->insert("style:text-position", "sub 58%");
}

// Closes from the deepest level down to level. list_ordered[level-1] says which kind of level each
// close call must end.
void close_lists(BridgeContext &c, int level) {
  for (; c.list_level > level; --c.list_level) {
    if (c.list_ordered[c.list_level - 1])
      out()->closeOrderedListLevel();
    else
      out()->closeUnorderedListLevel();
  }
}

void open_lists(BridgeContext &c, int level, bool ordered) {
  // A list of the other kind at the same level ends the one before.
  if (c.list_level >= level && c.list_ordered[level - 1] != ordered) close_lists(c, level - 1);
  close_lists(c, level);
  for (; c.list_level < level; ++c.list_level) {
    RVNGPropertyList p;
    // All ordered lists share id 1, and all unordered lists share id 2.
    p.insert("librevenge:list-id", ordered ? 1 : 2);
    p.insert("librevenge:level", c.list_level + 1);
    // Each level a quarter inch further in, its label in the first quarter.
    p.insert("text:space-before", 0.25 * c.list_level, librevenge::RVNG_INCH);
    p.insert("text:min-label-width", 0.25, librevenge::RVNG_INCH);
    if (ordered) {
      p.insert("style:num-format", "1");
      p.insert("style:num-suffix", ".");
      out()->openOrderedListLevel(p);
    } else {
      p.insert("text:bullet-char", "\xE2\x80\xA2");
      out()->openUnorderedListLevel(p);
    }
    c.list_ordered[c.list_level] = ordered;
  }
}

RVNGPropertyList paragraph_properties(const BridgeContext &c) {
  RVNGPropertyList p;
  // style_display is filled by define_paragraph_styles at the start of the body.
  if (c.style >= 0 && c.style < static_cast<int>(Doc.style_display.size()))
    p.insert("style:display-name", Doc.style_display[c.style].c_str());
  // 0 (left) is omitted; 1 becomes end and 2 becomes center.
  static const char *const kAlign[] = {"start", "end", "center"};
  if (c.align != 0) p.insert("fo:text-align", kAlign[c.align]);
  if (c.left_margin != 0) p.insert("fo:margin-left", inches(c.left_margin), librevenge::RVNG_INCH);
  if (c.indent != 0) p.insert("fo:text-indent", inches(c.indent), librevenge::RVNG_INCH);
  return p;
}

const std::string &style_tag(int style) {
  static const std::string none;
  // Style 0 and unknown styles have no tag, so they are plain paragraphs.
  return style > 0 && style < static_cast<int>(Doc.style_tags.size()) ? Doc.style_tags[style] : none;
}

void open_paragraph(BridgeContext &c) {
  const std::string &tag = style_tag(c.style);
  // Keeps the tag for span_properties; it points into style_tags or at the static empty string.
  Doc.style_tag = &tag;
  RVNGPropertyList p = paragraph_properties(c);
  // A paragraph that goes on after a table never opens a list item, so the item is not labelled a
  // second time.
  int list_level = c.continued ? 0 : RvListLevel(tag.c_str());
  if (list_level > 0) {
    open_lists(c, list_level, RvListOrdered(tag.c_str()));
    out()->openListElement(p);
    c.list_item = true;
  } else {
    // A plain paragraph or heading ends any list still open in this context.
    close_lists(c, 0);
    if (int level = RvHeadingLevel(tag.c_str())) p.insert("text:outline-level", level);
    out()->openParagraph(p);
    c.list_item = false;
  }
  c.para_open = true;
  Doc.at_space = true;
}

void close_paragraph(BridgeContext &c) {
  close_span(c);
  // The span is closed even when no paragraph is open; the paragraph itself is closed only if
  // open.
  if (!c.para_open) return;
  if (c.list_item)
    out()->closeListElement();
  else
    out()->closeParagraph();
  c.para_open = false;
}

// Text goes into a span of an open paragraph.
void ensure_span() {
  // Paragraphs open on their first content, so a paragraph holding only a table leaves none
  // behind.
  BridgeContext &c = text_context();
  if (!c.para_open) open_paragraph(c);
  if (!c.span_open) {
    // The style tag is refreshed because the span's character properties depend on it.
    Doc.style_tag = &style_tag(c.style);
    RVNGPropertyList p;
    span_properties(&p);
    out()->openSpan(p);
    c.span_open = true;
  }
}

// Something that stands inside a paragraph and not inside a span.
void ensure_paragraph() {
  BridgeContext &c = text_context();
  close_span(c);
  if (!c.para_open) open_paragraph(c);
}

// Before a table: the paragraph around it ends and goes on after it.
void break_paragraph() {
  BridgeContext &c = text_context();
  // continued stops the paragraph end from writing an empty line, and stops the text after the
  // table from opening a new list item.
  bool was_open = c.para_open;
  close_paragraph(c);
  close_lists(c, 0);
  if (was_open) c.continued = true;
}

void end_context(BridgeContext &c) {
  close_paragraph(c);
  close_lists(c, 0);
}

// Every nested paragraph list (cells, captions, notes, page headers) gets a
// context of its own, tied to the control depth that holds it.
void pop_context_at(int depth) {
  // Only the innermost context is popped, and only if it belongs to depth. The body context at
  // index 0 is never popped here.
  if (Doc.contexts.size() > 1 && Doc.contexts.back().control_depth == depth) {
    end_context(Doc.contexts.back());
    Doc.contexts.pop_back();
  }
}

}  // namespace

void BridgeFlushText() { flush_text(); }
void BridgeEnsureParagraph() { ensure_paragraph(); }
// No blank is added to an empty paragraph or after one. Pending "abc" becomes "abc "; pending "abc
// " stays as it is.
void BridgeSeparateWords() {
  if (Doc.at_space && Doc.pending.empty()) return;
  if (!Doc.pending.empty() && Doc.pending.back() == ' ') return;
  ensure_span();
  Doc.pending += ' ';
}
void BridgeBreakParagraph() { break_paragraph(); }
void BridgePopContextAt(int depth) { pop_context_at(depth); }

namespace {

// codes[0] is never set; depth 0 gives 0.
int current_code() {
  int d = Doc.control_depth;
  return d > 0 && d < kBridgeDepths ? Doc.codes[d] : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The document frame.

int printJdxDocStart2JDXML() {
  // Both passes run this, so the state is reset for each. The scan pass returns before
  // startDocument and leaves started false.
  Doc.contexts.clear();
  Doc.contexts.emplace_back();
  Doc.tables.clear();
  Doc.control_depth = 0;
  Doc.suppressed = 0;
  Doc.shape = BridgeShape();
  Doc.pending.clear();
  Doc.hyperlinks_used = 0;
  for (auto &table : Doc.fonts) table.clear();
  Doc.style_names.clear();
  Doc.style_tags.clear();
  if (Doc.out == nullptr) return 1;
  out()->startDocument(RVNGPropertyList());
  Doc.started = true;
  return 1;
}

// These records are accepted without output.
int printJdxDocHeaderStartStart2JDXML() { return 1; }
int printJdxHeader2JDXML(jdx_v20 *header) {
  // A version of 0 means an unknown signature and stops the reading. convert_stream then reports
  // the input as not a JDX document.
  Doc.version = RvJdxVersion(header->signature);
  return Doc.version != 0;
}

int printJdxSummary2JDXML(SummaryInfo *summary) {
  if (Doc.out == nullptr) return 1;
  RVNGPropertyList meta;
  // The title is the codes before kSummaryAuthor; the author is the codes from there up to
  // kSummaryChars.
  std::string title = text16(summary->text, kSummaryAuthor);
  std::string author = text16(summary->text + kSummaryAuthor, kSummaryChars - kSummaryAuthor);
  if (!title.empty()) meta.insert("dc:title", title.c_str());
  if (!author.empty()) meta.insert("meta:initial-creator", author.c_str());
  meta.insert("meta:generator", "jdx-convert");
  out()->setDocumentMetaData(meta);
  return 1;
}

int printJdxInfoBlock2JDXML(unsigned short, char *) { return 1; }
int printJdxFontLanguageStart2JDXML(int table) {
  // The following font names go into this table until the next language start.
  Doc.font_table = table;
  return 1;
}
int printJdxFontName2JDXML(int, char *name) {
  int table = Doc.font_table;
  // Names for tables outside 0..6 are dropped.
  if (table >= 0 && table < kBridgeFontTables) Doc.fonts[table].push_back(BridgeJohabToUtf8(name));
  return 1;
}
int printJdxFontLanguageEnd2JDXML(int) { return 1; }

int printJdxStyleStart2JDXML(int count) {
  if (count < 0) return 0;
  Doc.style_names.clear();
  Doc.style_tags.clear();
  return 1;
}

int printJdxStyle2JDXML(int index, char *name) {
  // Only the next index is accepted, so repeated or out-of-order entries are ignored and names and
  // tags stay aligned with the style numbers.
  if (index != static_cast<int>(Doc.style_names.size())) return 1;
  // The zeroed 21-byte buffer keeps at most 20 bytes of the name, terminated.
  char stored[21] = {};
  strncpy(stored, name, sizeof stored - 1);
  Doc.style_tags.push_back(RvStyleTag(stored));
  Doc.style_names.push_back(BridgeJohabToUtf8(stored));
  return 1;
}

namespace {

// Named styles keep the document's names; a name that is empty or taken by
// an earlier style gets the style's number after it.
void define_paragraph_styles() {
  std::map<std::string, int> taken;
  Doc.style_display.clear();
  for (size_t i = 0; i < Doc.style_names.size(); ++i) {
    std::string name = Doc.style_names[i];
    // Example: names {"Body", "", "Body"} become "Body", "JDX 1", "Body 2". A style actually named
    // "JDX" also gets its number.
    if (name.empty()) name = "JDX";
    if (taken[name]++ > 0 || name == "JDX") name += " " + std::to_string(i);
    Doc.style_display.push_back(name);
    RVNGPropertyList p;
    // The paragraph id is the style's index, the same number c.style holds.
    p.insert("librevenge:paragraph-id", static_cast<int>(i));
    p.insert("style:display-name", name.c_str());
    // style_tags runs parallel to style_names, as printJdxStyle2JDXML fills them together.
    const std::string &tag = Doc.style_tags[i];
    if (int level = RvHeadingLevel(tag.c_str())) {
      p.insert("text:outline-level", level);
      p.insert("fo:font-weight", "bold");
      p.insert("style:font-weight-asian", "bold");
    }
    if (tag == "BLOCKQUOTE" || tag == "DD") p.insert("fo:margin-left", 0.5, librevenge::RVNG_INCH);
    if (tag == "BLOCKQUOTE") p.insert("fo:margin-right", 0.5, librevenge::RVNG_INCH);
    if (tag == "HR") {
      p.insert("fo:border-bottom", "0.02in solid #000000");
      p.insert("fo:padding-bottom", 0.02, librevenge::RVNG_INCH);
    }
    tag_character_properties(tag, &p);
    out()->defineParagraphStyle(p);
  }
}

}  // namespace

int printJdxStyleEnd2JDXML() { return 1; }
int printJdxCStyle2JDXML(void *) { return 1; }
int printJdxDocHeaderStartEnd2JDXML() { return 1; }
int printJdxDocHeaderEnd2JDXML() { return 1; }

int printJdxDocBodyStart2JDXML() {
  // The scan pass defines no styles and opens no page.
  if (Doc.out == nullptr) return 1;
  define_paragraph_styles();
  // A4 with 2 cm margins: the documents do not say their page.
  RVNGPropertyList page;
  // 21 cm is about 8.27 in, 29.7 cm about 11.69 in, and each 2 cm margin about 0.79 in.
  page.insert("fo:page-width", 21.0 / 2.54, librevenge::RVNG_INCH);
  page.insert("fo:page-height", 29.7 / 2.54, librevenge::RVNG_INCH);
  for (const char *side : {"fo:margin-left", "fo:margin-right", "fo:margin-top", "fo:margin-bottom"})
    page.insert(side, 2.0 / 2.54, librevenge::RVNG_INCH);
  out()->openPageSpan(page);
  // Lets BridgeFinishBody close the page span exactly once.
  Doc.page_open = true;
  return 1;
}

int printJdxDocBodyEnd2JDXML() {
  if (Doc.out == nullptr) return 1;
  flush_text();
  BridgeFinishBody();
  return 1;
}

int printJdxDocEnd2JDXML() {
  if (Doc.out == nullptr) return 1;
  BridgeFinishDocument();
  return 1;
}

void BridgeFinishBody() {
  if (Doc.out == nullptr) return;
  flush_text();
  // Nested contexts are ended from the innermost out. The body context is ended but kept.
  while (Doc.contexts.size() > 1) {
    end_context(Doc.contexts.back());
    Doc.contexts.pop_back();
  }
  if (!Doc.contexts.empty()) end_context(Doc.contexts.front());
  if (Doc.page_open) out()->closePageSpan();
  Doc.page_open = false;
}

void BridgeFinishDocument() {
  // started is set only when the output pass starts the document, and cleared here. So a document
  // ended by the reader is not ended again by convert_stream.
  if (Doc.out == nullptr || !Doc.started) return;
  BridgeFinishBody();
  out()->endDocument();
  Doc.started = false;
}

// ---------------------------------------------------------------------------
// Paragraphs and character shapes.

int printJdxParaStartStart2JDXML() {
  if (!active()) return 1;
  flush_text();
  // A new context is pushed when the control depth differs from the innermost one; the same depth
  // reuses it.
  if (Doc.contexts.back().control_depth != Doc.control_depth) {
    BridgeContext c;
    c.control_depth = Doc.control_depth;
    // A paragraph directly inside a hyperlink button runs on inside the link.
    c.inline_text = !Doc.tables.empty() && Doc.tables.back().control_depth == Doc.control_depth &&
                    Doc.tables.back().kind == BridgeTable::kButton;
    Doc.contexts.push_back(c);
  }
  return 1;
}

int printJdxParaStartShortHead2JDXML(ParaHead *head) {
  if (!active()) return 1;
  BridgeContext &c = Doc.contexts.back();
  c.style = head->style;
  // A new paragraph head clears the continuation left by a table in the paragraph before.
  c.continued = false;
  c.shape_given = false;
  return 1;
}

int printJdxPStyle2JDXML(pStyleExtended *shape) {
  if (!active()) return 1;
  BridgeContext &c = Doc.contexts.back();
  // The reader's 2 becomes right (1), 3 becomes centre (2), and any other value left (0).
  c.align = shape->p.align == 2 ? 1 : shape->p.align == 3 ? 2 : 0;
  c.left_margin = shape->p.leftMargin;
  c.indent = shape->p.indent;
  return 1;
}

int printJdxParaStartLineInfo2JDXML(Line *) { return 1; }

int printJdxParaStartEnd2JDXML() {
  if (!active()) return 1;
  BridgeContext &c = Doc.contexts.back();
  // The paragraphs of a button's cells run on inside the link, as in the
  // pages.
  if (c.inline_text) return 1;
  // Opened by its first content, so that a paragraph holding only a table
  // leaves no empty paragraph before it.
  return 1;
}

int printJdxTextStart2JDXML() { return 1; }
int printJdxTextEnd2JDXML() { return 1; }

int printJdxText2JDXML(unsigned short code) {
  // Codes below 32 are dropped; tabs arrive as control code 9.
  if (!active() || code < 32) return 1;
  ensure_span();
  BridgeAppendChar(code, &Doc.pending);
  return 1;
}

int printJdxParaEnd2JDXML() {
  if (!active()) return 1;
  flush_text();
  BridgeContext &c = Doc.contexts.back();
  // A button's paragraph stays open so the link text runs on.
  if (c.inline_text) return 1;
  // An empty paragraph is an empty line; one that a table ended is done.
  if (!c.para_open && !c.continued) open_paragraph(c);
  close_paragraph(c);
  c.continued = false;
  return 1;
}

int printJdxCharInfoOpen2JDXML(cStyleExtended *, cStyleExt *shape) {
  // A null shape changes nothing and does not end the current run.
  if (shape == nullptr) return 1;
  shape_changed();
  Doc.shape.has_size = true;
  Doc.shape.size = shape->size;
  Doc.shape.color = shape->color;
  return 1;
}

int printJdxCharInfoClose2JDXML() {
  shape_changed();
  // Size and colour are dropped together, since span_properties uses the colour only with a size.
  Doc.shape.has_size = false;
  return 1;
}

int printJdxFontInfoOpen2JDXML(cStyleExtended *, cStyleExt *shape) {
  if (shape == nullptr) return 1;
  shape_changed();
  Doc.shape.has_fonts = true;
  // kBridgeFontTables bytes, one font index per table.
  memcpy(Doc.shape.fonts, shape->fonts, sizeof Doc.shape.fonts);
  return 1;
}

int printJdxFontInfoClose2JDXML() {
  shape_changed();
  Doc.shape.has_fonts = false;
  return 1;
}

int printJdxCharAttrOpen2JDXML(unsigned char attr) {
  shape_changed();
  Doc.shape.attr = attr;
  return 1;
}

int printJdxCharAttrClose2JDXML(unsigned char) {
  shape_changed();
  Doc.shape.attr = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Controls.

int printJdxControlCodeStart2JDXML(unsigned short code) {
  // Depth is capped at 19 so codes[] stays in range; deeper nesting stops the reading.
  if (Doc.control_depth >= kBridgeDepths - 1) return 0;
  ++Doc.control_depth;
  Doc.codes[Doc.control_depth] = code;
  // Depth and the suppression count change before the active() check, so the matching end balances
  // them in either pass.
  if (code == 15) {
    // Hidden comments carry markup for web pages, not document text.
    ++Doc.suppressed;
    return 1;
  }
  if (!active()) return 1;
  flush_text();
  // Code 9 writes a tab, code 16 opens a header, and code 17 opens a footnote numbered from 1.
  if (code == 9) {
    ensure_paragraph();
    out()->insertTab();
  } else if (code == 16) {
    close_span(text_context());
    RVNGPropertyList p;
    p.insert("librevenge:occurrence", "all");
    out()->openHeader(p);
    ++Doc.in_header;
  } else if (code == 17) {
    ensure_paragraph();
    RVNGPropertyList p;
    p.insert("librevenge:number", ++Doc.notes);
    out()->openFootnote(p);
  }
  return 1;
}

int printJdxControlCodeEnd2JDXML() {
  // The code is read before the depth is decremented below.
  int code = current_code();
  if (code == 15) {
    if (Doc.suppressed > 0) --Doc.suppressed;
  } else if (active()) {
    flush_text();
    // The paragraphs written inside this control end before its header or footnote closes.
    pop_context_at(Doc.control_depth);
    if (code == 16) {
      out()->closeHeader();
      --Doc.in_header;
    } else if (code == 17) {
      out()->closeFootnote();
    }
  }
  if (Doc.control_depth > 0) --Doc.control_depth;
  return 1;
}

namespace {

void bookmark_field(const char *type, const std::string &name) {
  RVNGPropertyList p;
  p.insert("librevenge:field-type", type);
  p.insert("text:name", name.c_str());
  out()->insertField(p);
}

}  // namespace

int printJdxSkipBlockCode2JDXML(unsigned short code, long length, unsigned char *chunk, int number) {
  // Only code 6 is handled, and its length must be a whole number of bookmark records.
  if (code != 6) return 1;
  if (length % kBookmarkSize != 0) return 0;
  // Only the first record of chunk 0 is written.
  if (!active() || number != 0 || length < kBookmarkSize) return 1;
  BookmarkRec mark;
  RvCopyStruct(&mark, chunk, kBookmarkDesc);
  std::string name = text16(mark.name, 16);
  if (name.empty()) return 1;
  flush_text();
  ensure_paragraph();
  // A point is an empty range: libodfgen writes named bookmarks as a start
  // and an end.
  if (mark.type > 2) return 1;
  // Type 0 writes a start and an end (a point), type 1 a start only, and type 2 an end only.
  if (mark.type == 0 || mark.type == 1) bookmark_field("text:bookmark-start", name);
  if (mark.type == 0 || mark.type == 2) bookmark_field("text:bookmark-end", name);
  return 1;
}

int printJdxDateFormCode2JDXML(DateForm *) { return 1; }

int printJdxDateCode2JDXML(DateCode *record, uint16_t *text) {
  if (!active()) return 1;
  // Up to 48 codes of the document's own date text.
  std::string shown = text16(text, 48);
  if (shown.empty()) return 1;
  flush_text();
  ensure_paragraph();
  RVNGPropertyList p;
  p.insert("librevenge:field-type", "text:date");
  p.insert("text:fixed", true);
  // libodfgen writes the date's value from these; the field shows the
  // document's own text.
  p.insert("librevenge:year", record->year);
  // A month or day below 1 is raised to 1.
  p.insert("librevenge:month", record->month < 1 ? 1 : record->month);
  p.insert("librevenge:day", record->day < 1 ? 1 : record->day);
  p.insert("librevenge:hours", record->hour);
  p.insert("librevenge:minutes", record->minute);
  p.insert("librevenge:field-content", shown.c_str());
  out()->insertField(p);
  return 1;
}

int printJdxTabCtrlCode2JDXML(TabCtrl *) { return 1; }

int printJdxAutoNumCode2JDXML(AutoNum *record) {
  // Only auto-number records of code 18 are written.
  if (!active() || record->code != 18) return 1;
  // The number the document stored, after a blank, as the page shows it.
  ensure_span();
  // For example, number 3 adds " 3" to the run.
  Doc.pending += " " + std::to_string(record->number);
  return 1;
}

int printJdxOutLineCode2JDXML(OutLineCode *v20, OutLineCode21 *v21) {
  // A record given in both forms is refused.
  if (v20 != nullptr && v21 != nullptr) return 0;
  if (!active()) return 1;
  const std::string number = RvOutlineNumberText(v20, v21);
  if (number.empty()) return 1;
  ensure_span();
  Doc.pending += number;
  return 1;
}

// Accepted without output unless both forms are given.
int printJdxMailMergeCode2JDXML(MailMerge *v20, MailMerge21 *v21) { return v20 == nullptr || v21 == nullptr; }
int printJdxHeadEndNoteCode2JDXML(henode *) { return 1; }
int printJdxHwadFootNoteCode2JDXML(fnnode *) { return 1; }
int printJdxPageNumPosCode2JDXML(PageNum *) { return 1; }
int printJdxComposeCode2JDXML(Compose *) { return 1; }
int printJdxTocMarkCode2JDXML(TOC *) { return 1; }
int printJdxIndexCode2JDXML(Index *) { return 1; }
int printJdxLineTypeCode2JDXML(LineType *) { return 1; }
