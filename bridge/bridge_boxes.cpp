// Boxes and pictures: tables laid out on the grid of their cells' edges, with
// spans and covered cells; hyperlink buttons as links to the other
// document's converted file; pictures as frames holding the picture's data.
#include <librevenge/librevenge.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/bridge.h"
#include "bridge/bridge_pictures.h"
#include "bridge/bridge_state.h"
#include "reader/box_info.h"
#include "reader/container.h"
#include "reader/jdxml.h"
#include "reader/shown_text.h"

using librevenge::RVNGPropertyList;
using librevenge::RVNGPropertyListVector;

namespace {

constexpr double kUnitsPerInch = 1800.0;
constexpr const char *kColours[8] = {"#000000", "#0000ff", "#008000", "#00ffff",
                                     "#ff0000", "#800080", "#ffff00", "#ffffff"};
// Cells shaded this much or more show their colour, as in the pages.
constexpr int kShownShading = 90;

double inches(long units) { return static_cast<double>(units) / kUnitsPerInch; }

bool active() { return Doc.out != nullptr && Doc.suppressed == 0; }

// Captions of anything but a table are hidden, as in the pages, per depth.
int CaptionHidden[kBridgeDepths];

BridgeTable *box_here() {
  if (Doc.tables.empty() || Doc.tables.back().control_depth != Doc.control_depth) return nullptr;
  return &Doc.tables.back();
}

// ---------------------------------------------------------------------------
// Links.


// Blanks and the bytes that end a URL's path are escaped; the rest of the
// name stays readable.
std::string escape_href(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c <= ' ' || c == '%' || c == '"' || c == '#' || c == '?' || c == 0x7F) {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string converted_name(std::string name) {
  for (char &c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  size_t n = name.size();
  if (n > 4 && strcasecmp(name.c_str() + n - 4, ".jdx") == 0) name.replace(n - 4, 4, Doc.options.link_extension);
  return name;
}

std::string link_target(const HyperTextEntry &entry) {
  const char *target = entry.target;
  std::string href;
  if (RvIsMailtoTarget(target)) {
    const char *address = target + 6;
    if (*address == ':') ++address;
    return "mailto:" + BridgeJohabToUtf8(address);
  }
  if (RvIsLocalFileTarget(target))
    href = "file:///" + escape_href(BridgeJohabToUtf8(target));
  else if (target[0] != '\0')
    // A package is the base of its relative links: a file beside it is
    // reached from its parent.
    href = "../" + escape_href(converted_name(BridgeJohabToUtf8(RvTargetDocumentName(target))));
  // Links of kind 2 lead to the document itself, the others to a bookmark.
  if (entry.kind != 2) {
    std::string label;
    for (int i = 0; i < 16 && entry.label[i] != 0; ++i) BridgeAppendChar(entry.label[i], &label);
    href += "#" + label;
  }
  return href;
}

void open_link() {
  if (ExternGlobalHyperText == nullptr || Doc.hyperlinks_used >= ExternGlobalHyperTextNumber) return;
  const HyperTextEntry &entry = ExternGlobalHyperText[Doc.hyperlinks_used++];
  BridgeSeparateWords();
  BridgeEnsureParagraph();
  RVNGPropertyList p;
  p.insert("xlink:type", "simple");
  p.insert("xlink:href", link_target(entry).c_str());
  Doc.out->openLink(p);
}

// ---------------------------------------------------------------------------
// Tables.

void start_table(BridgeTable &t, const cellInfoNode *first) {
  for (const cellInfoNode *n = first; n != nullptr; n = n->next()) {
    t.edges.push_back(n->cell().x);
    t.edges.push_back(n->cell().x + n->cell().width);
  }
  std::sort(t.edges.begin(), t.edges.end());
  t.edges.erase(std::unique(t.edges.begin(), t.edges.end()), t.edges.end());
  if (t.edges.size() < 2) t.edges = {0, 1};
  BridgeBreakParagraph();
  RVNGPropertyListVector columns;
  long total = 0;
  for (size_t k = 0; k + 1 < t.edges.size(); ++k) {
    RVNGPropertyList column;
    long width = t.edges[k + 1] - t.edges[k];
    total += width;
    column.insert("style:column-width", inches(width), librevenge::RVNG_INCH);
    columns.append(column);
  }
  RVNGPropertyList p;
  p.insert("librevenge:table-columns", columns);
  p.insert("style:width", inches(total), librevenge::RVNG_INCH);
  p.insert("table:align", "left");
  Doc.out->openTable(p);
  t.open = true;
}

int columns(const BridgeTable &t) { return static_cast<int>(t.edges.size()) - 1; }

bool taken(const BridgeTable &t, int row, int col) {
  return row >= 0 && row < static_cast<int>(t.taken.size()) && col >= 0 &&
         col < static_cast<int>(t.taken[row].size()) && t.taken[row][col];
}

void take(BridgeTable &t, int row, int col) {
  if (row < 0 || col < 0) return;
  if (static_cast<int>(t.taken.size()) <= row) t.taken.resize(row + 1);
  std::vector<bool> &r = t.taken[row];
  if (static_cast<int>(r.size()) <= col) r.resize(col + 1, false);
  r[col] = true;
}

// Places of the open row up to column end that no cell starts in: covered
// by a cell above, or left empty.
void fill_row(BridgeTable &t, int end) {
  for (; t.cursor < end; ++t.cursor) {
    if (taken(t, t.row, t.cursor)) {
      Doc.out->insertCoveredTableCell(RVNGPropertyList());
    } else {
      Doc.out->openTableCell(RVNGPropertyList());
      Doc.out->closeTableCell();
    }
  }
}

void end_row(BridgeTable &t) {
  if (!t.row_open) return;
  fill_row(t, columns(t));
  Doc.out->closeTableRow();
  t.row_open = false;
}

void start_row(BridgeTable &t) {
  end_row(t);
  ++t.row;
  t.cursor = 0;
  Doc.out->openTableRow(RVNGPropertyList());
  t.row_open = true;
}

void end_table(BridgeTable &t) {
  if (!t.open) return;
  BridgeFlushText();
  end_row(t);
  Doc.out->closeTable();
  t.open = false;
}

void open_cell(BridgeTable &t, const cellInfoNode *node) {
  const Cell &cell = node->cell();
  int col = static_cast<int>(std::lower_bound(t.edges.begin(), t.edges.end(), cell.x) - t.edges.begin());
  col = std::max(col, t.cursor);
  // Cells whose spans cross another's still get a place of their own.
  if (col >= columns(t)) col = t.cursor;
  fill_row(t, std::min(col, columns(t)));
  int cols = std::max(1, std::min(node->colSpan, columns(t) - col));
  int rows = std::max(1, node->rowSpan);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) take(t, t.row + r, col + c);
  RVNGPropertyList p;
  if (cols > 1) p.insert("table:number-columns-spanned", cols);
  if (rows > 1) p.insert("table:number-rows-spanned", rows);
  p.insert("style:vertical-align", cell.valign == 0 ? "top" : cell.valign == 1 ? "middle" : "bottom");
  if (cell.shading >= kShownShading && cell.color < 8) p.insert("fo:background-color", kColours[cell.color]);
  if (cell.border != 0) p.insert("fo:border", "0.0139in solid #000000");
  Doc.out->openTableCell(p);
  t.cursor = col + cols;
  t.spanned = cols - 1;
}

}  // namespace

int printJdxBoxCodeStart2JDXML(TxtBox *box, int, unsigned *table_mode) {
  BridgeTable t;
  t.control_depth = Doc.control_depth;
  bool button = (box->flags & 0x10) != 0 && ExternGlobalHyperText != nullptr &&
                Doc.hyperlinks_used < ExternGlobalHyperTextNumber;
  *table_mode = button ? 1 : 0;
  t.kind = button ? BridgeTable::kButton : box->cellCount == 0 ? BridgeTable::kHidden : BridgeTable::kTable;
  if (active()) BridgeFlushText();
  Doc.tables.push_back(t);
  return 1;
}

int printJdxBoxCodeCellNextLine2JDXML() {
  BridgeTable *t = box_here();
  // The first row starts with the table, at its first cell.
  if (t != nullptr && t->kind == BridgeTable::kTable && t->open && active()) start_row(*t);
  return 1;
}

int printJdxBoxCodeCellStart2JDXML(cellInfoNode *node, unsigned) {
  BridgeTable *t = box_here();
  if (t == nullptr) return 1;
  bool first = !t->started;
  t->started = true;
  if (!active()) {
    if (first && t->kind == BridgeTable::kButton) ++Doc.hyperlinks_used;
    return 1;
  }
  BridgeFlushText();
  if (t->kind == BridgeTable::kButton) {
    if (first) open_link();
    return 1;
  }
  if (t->kind != BridgeTable::kTable) return 1;
  if (first) start_table(*t, node);
  if (!t->row_open) start_row(*t);
  open_cell(*t, node);
  return 1;
}

int printJdxBoxCodeCellEnd2JDXML() {
  BridgeTable *t = box_here();
  if (t == nullptr || !active()) return 1;
  BridgeFlushText();
  if (t->kind == BridgeTable::kTable) {
    BridgePopContextAt(Doc.control_depth);
    Doc.out->closeTableCell();
    // The places a cell spans to its right follow it, covered.
    for (; t->spanned > 0; --t->spanned) Doc.out->insertCoveredTableCell(RVNGPropertyList());
  }
  return 1;
}

int printJdxBoxCodeCaptionStart2JDXML() {
  int d = Doc.control_depth < kBridgeDepths ? Doc.control_depth : kBridgeDepths - 1;
  BridgeTable *t = box_here();
  bool shown = t != nullptr && t->kind == BridgeTable::kTable && t->started;
  CaptionHidden[d] = shown ? 0 : 1;
  if (!shown) {
    ++Doc.suppressed;
    return 1;
  }
  // The caption follows the table as a paragraph of its own.
  if (active()) end_table(*t);
  return 1;
}

int printJdxBoxCodeCaptionEnd2JDXML() {
  int d = Doc.control_depth < kBridgeDepths ? Doc.control_depth : kBridgeDepths - 1;
  if (CaptionHidden[d]) {
    CaptionHidden[d] = 0;
    if (Doc.suppressed > 0) --Doc.suppressed;
    return 1;
  }
  if (active()) {
    BridgeFlushText();
    BridgePopContextAt(Doc.control_depth);
  }
  return 1;
}

int printJdxBoxCodeEnd2JDXML() {
  BridgeTable *t = box_here();
  if (t == nullptr) return 1;
  if (active()) {
    BridgeFlushText();
    BridgePopContextAt(Doc.control_depth);
    if (t->kind == BridgeTable::kTable) end_table(*t);
    if (t->kind == BridgeTable::kButton && t->started && Doc.hyperlinks_used > 0) {
      // The link's own text: close the span that ran inside it.
      BridgeEnsureParagraph();
      Doc.out->closeLink();
    }
  }
  Doc.tables.pop_back();
  return 1;
}

// ---------------------------------------------------------------------------
// Pictures.

namespace {

struct PictureItems {
  unsigned char anchor = 0, wrap = 0;
  uint16_t width = 0, height = 0;
  const char *name = "";
  size_t name_size = 0;
};

template <typename Box>
PictureItems items_of(const Box &b, const char *name, size_t name_size) {
  PictureItems items;
  items.anchor = b.anchor;
  items.wrap = b.wrap;
  items.width = b.width;
  items.height = b.height;
  items.name = name;
  items.name_size = name_size;
  return items;
}

}  // namespace

int printJdxPictureCode2JDXML(NewPicture *v20, PictureH21 *v21, NewPicture30 *v30) {
  int given = (v20 != nullptr) + (v21 != nullptr) + (v30 != nullptr);
  if (given == 0 || given == 3) return 0;
  if (!active()) return 1;
  PictureItems items;
  if (v20 != nullptr) {
    items = items_of(*v20, v20->name, sizeof v20->name);
  } else if (v21 != nullptr) {
    items = items_of(v21->box, v21->name, sizeof v21->name);
  } else {
    // Only pictures linked from a file or stored in the document are shown.
    if (v30->kind != 0 && v30->kind != 2) return 1;
    items = items_of(*v30, v30->name, sizeof v30->name);
  }
  // The last byte never belongs to the name.
  std::string name(items.name, strnlen(items.name, items.name_size - 1));
  BridgePicture picture;
  if (!BridgeFindPicture(name, &picture)) return 1;
  BridgeFlushText();
  BridgeEnsureParagraph();
  RVNGPropertyList frame;
  frame.insert("svg:width", inches(items.width), librevenge::RVNG_INCH);
  frame.insert("svg:height", inches(items.height), librevenge::RVNG_INCH);
  // Pictures that the text flows around stand at their paragraph; the
  // others stand in the line like a character.
  bool floating = items.anchor != 0 && items.wrap == 2;
  frame.insert("text:anchor-type", floating ? "paragraph" : "as-char");
  if (floating) {
    frame.insert("style:wrap", "right");
    frame.insert("style:horizontal-pos", "left");
  } else {
    frame.insert("style:vertical-rel", "baseline");
    frame.insert("style:vertical-pos", "bottom");
  }
  Doc.out->openFrame(frame);
  RVNGPropertyList object;
  object.insert("librevenge:mime-type", picture.mime.c_str());
  object.insert("office:binary-data",
                librevenge::RVNGBinaryData(reinterpret_cast<const unsigned char *>(picture.data.data()),
                                           picture.data.size()));
  Doc.out->insertBinaryObject(object);
  Doc.out->closeFrame();
  ++Doc.pictures;
  return 1;
}

int printJdxPictureCodeData2JDXML(long, void *) { return 1; }
