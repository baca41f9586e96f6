// State of the bridge during one conversion, shared by its writer files.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "bridge/bridge.h"

constexpr int kBridgeDepths = 20;      // control nesting held, as in the pages
constexpr int kBridgeFontTables = 7;   // one font table per language
constexpr int kBridgeListLevels = 10;  // list levels are one digit

// The character shape of the run being written, as the reader last gave it.
struct BridgeShape {
  bool has_size = false;
  unsigned size = 0;
  unsigned char color = 0;
  bool has_fonts = false;
  unsigned char fonts[kBridgeFontTables] = {};
  unsigned char attr = 0;
};

// One paragraph list being written: the body, a cell, a caption, a note.
struct BridgeContext {
  int control_depth = 0;
  bool inline_text = false;  // a button's cells: text runs on in the link
  bool para_open = false;
  bool span_open = false;
  bool list_item = false;
  bool continued = false;  // the paragraph goes on after a table
  bool shape_given = false;
  int style = 0;
  int align = 0;  // 0 left, 1 right, 2 centre
  long left_margin = 0;
  long indent = 0;
  int list_level = 0;
  bool list_ordered[kBridgeListLevels] = {};
};

// One box being written: a table laid out on the grid of its cells' edges,
// a hyperlink button, or a box that shows nothing.
struct BridgeTable {
  enum Kind { kTable, kButton, kHidden };
  Kind kind = kHidden;
  int control_depth = 0;
  bool open = false;      // openTable called and not yet closed
  bool started = false;   // the first cell has been met
  bool row_open = false;
  int row = -1;
  int cursor = 0;         // next free column of the open row
  int spanned = 0;        // places the open cell covers to its right
  std::vector<int> edges;  // the columns' left edges, then the right end
  std::vector<std::vector<bool>> taken;  // grid places covered by a cell
  int caption_hidden = 0;
};

struct BridgeDocument {
  librevenge::RVNGTextInterface *out = nullptr;  // null in the scan pass
  BridgeOptions options;
  std::string folder;         // the document's folder, with a final "/"
  std::string document_name;  // its file name
  std::vector<std::string> losses;
  // Pictures stored in the document, by lower-case name.
  std::map<std::string, std::string> stored_pictures;
  bool started = false;
  bool page_open = false;
  int version = 0;
  int font_table = 0;
  std::vector<std::string> fonts[kBridgeFontTables];
  std::vector<std::string> style_names;  // UTF-8
  std::vector<std::string> style_tags;   // what each name means
  std::vector<std::string> style_display;  // the names given to the styles
  const std::string *style_tag = nullptr;
  int control_depth = 0;
  int codes[kBridgeDepths] = {};
  int suppressed = 0;  // inside hidden text
  int in_header = 0;
  int notes = 0;
  int hyperlinks_used = 0;
  int pictures = 0;
  BridgeShape shape;
  std::string pending;  // UTF-8 text not yet handed over
  bool at_space = true;  // the paragraph so far ends in a blank, or is empty
  std::vector<BridgeContext> contexts;
  std::vector<BridgeTable> tables;
};

extern BridgeDocument Doc;

// Closes what is open in the body, then the page.
void BridgeFinishBody();
// Closes everything and ends the document, when it was started.
void BridgeFinishDocument();

// Shared with the box and picture functions.
void BridgeFlushText();
void BridgeEnsureParagraph();
// A blank unless the paragraph is empty or ends in one: the pages start
// every link on a line of its own, which a browser shows as a blank.
void BridgeSeparateWords();
void BridgeBreakParagraph();
void BridgePopContextAt(int depth);
void BridgeLoss(const std::string &what);
