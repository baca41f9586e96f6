// The bridge against librevenge's raw generator (the field's call trace), on
// small documents from the project's builder: one per feature, each with the
// calls it must make.
#include <gtest/gtest.h>
#include <librevenge-generators/librevenge-generators.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bridge/bridge.h"
#include "bridge/odf_package.h"

namespace {

// Makes one temporary directory on the first call and returns it on every later call, so all
// builds of the run share it; the template sits in a local array because mkdtemp rewrites its
// trailing X's in place.
std::string ScratchDir() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/zel-bridge-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  return dir;
}

// Builds a document from a JSON description; returns its path.
std::string Build(const std::string &json, const std::string &name = "") {
  // Unnamed documents get doc1, doc2 and so on from a counter shared by every call, so two builds
  // in one run never write over each other's files.
  static int serial = 0;
  std::string base = ScratchDir() + "/" + (name.empty() ? "doc" + std::to_string(++serial) : name);
  // The temporary stream is flushed and closed at the end of this statement, so the JSON file is
  // complete before the builder command reads it.
  std::ofstream(base + ".json") << json;
  std::string cmd = std::string(ZEL_PYTHON) + " " + ZEL_SOURCE_DIR + "/tools/jdxbuild.py " + base + ".json -o " +
                    base + ".jdx";
  // A builder failure is recorded but the path is still returned, and the caller goes on to
  // convert whatever is at it.
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "builder failed on " << json;
  return base + ".jdx";
}

// The raw generator prints its calls on standard output: they are caught
// in a file for the time of the conversion.
struct Trace {
  // Everything the raw generator printed on standard output during one conversion.
  std::string calls;
  // The bridge's own report, whose outcome and list of losses the cases check.
  BridgeResult result;
};

Trace RawTrace(const std::string &path) {
  Trace t;
  // Pending output is flushed first so that nothing printed before the conversion ends up in the
  // capture file.
  fflush(stdout);
  FILE *capture = tmpfile();
  // Standard output's descriptor is saved, then pointed at the capture file, so whatever the
  // generator prints through stdout lands in that file.
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  {
    // The generator lives in its own block so its destructor runs while output is still captured.
    librevenge::RVNGRawTextGenerator raw(false);
    t.result = BridgeConvertFile(path.c_str(), &raw);
  }
  // Flushing before the restore pushes stdio's buffered text into the capture file; without it
  // those bytes would reach the real standard output afterwards.
  fflush(stdout);
  // Restoring from the saved copy and then closing that copy leaves no extra descriptor open for
  // the next conversion.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // The file was written through the shared descriptor, so it is rewound before being read back
  // 4096 bytes at a time.
  rewind(capture);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, capture)) > 0) t.calls.append(buf, n);
  // The file from tmpfile is removed when it is closed.
  fclose(capture);
  return t;
}

// The body of a trace: the calls inside the page span, indentation kept.
std::string Body(const std::string &calls) {
  // Keeps only the lines strictly between openPageSpan and closePageSpan: the close check runs
  // before the append and the open check after it, so neither marker line is kept.
  std::istringstream in(calls);
  std::string line, body;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.find("closePageSpan") != std::string::npos) inside = false;
    // The first four characters of each kept line are cut so that a top-level call starts at
    // column 0, as Para with indent 0 writes it; a line shorter than four characters is kept
    // whole.
    if (inside) body += line.substr(line.size() >= 4 ? 4 : 0) + "\n";
    if (line.find("openPageSpan") != std::string::npos) inside = true;
  }
  return body;
}

}  // namespace

// The calls of a paragraph of one run of text in the builder's default
// character shape (size 250, 10 points), at the given indentation.
std::string Span(const std::string &text, int indent = 1) {
  // Each nesting level is two spaces and the text sits one level below openSpan; with indent 1,
  // openSpan has two spaces before it and insertText four.
  std::string pad(2 * indent, ' ');
  return pad + "openSpan(fo:font-size: 10.0000pt, style:font-size-asian: 10.0000pt)\n" + pad + "  insertText(text: " +
         text + ")\n" + pad + "closeSpan()\n";
}
std::string Para(const std::string &text, int indent = 0, const std::string &open = "openParagraph()",
                 const std::string &close = "closeParagraph()") {
  std::string pad(2 * indent, ' ');
  // The span goes one level deeper than the opening and closing calls; Para("a", 3) puts
  // openParagraph after six spaces and openSpan after eight.
  return pad + open + "\n" + Span(text, indent + 1) + pad + close + "\n";
}
std::string Item(const std::string &text, int indent, const std::string &style) {
  // A list item is a paragraph whose opening and closing calls are the list element's, with the
  // style's name shown.
  return Para(text, indent, "openListElement(style:display-name: " + style + ")", "closeListElement()");
}

// A name for failure messages, the builder's JSON, and the exact Body expected from the trace.
struct TraceCase {
  const char *name;
  const char *json;
  std::string body;
};

// In the table case the cell edges at x 0, 100, 200 and 300 give three columns of 100 units, shown
// as 0.0556in each and 0.1667in in all; 1800 units per inch likewise turns the picture's 1800 by
// 900 into 1.0000in by 0.5000in. Cell a covers both 50-unit rows and cell b both right-hand
// columns, so covered cells fill the places they hide, and the caption's paragraph follows
// closeTable.
TEST(BridgeTrace, OneDocumentPerFeature) {
  // The link case expects the target's document name, lowercased, after "../" with .odt in place
  // of its extension, and the label as the fragment. Style 5 repeats style 1's name and shows as
  // "Body 5". The outline code of level 2 with numbers 3, 0, 2 shows as "3.1.2.".
  const TraceCase cases[] = {
      {"table with a row span, a column span, a coloured bordered cell and a caption after it",
       R"({"version":"3.0","paragraphs":[{"text":["A",{"control":10,"width":300,"height":100,
          "caption":[{"text":"cap"}],"cells":[
          {"x":0,"y":0,"width":100,"height":100,"paragraphs":[{"text":"a"}]},
          {"x":100,"y":0,"width":200,"height":50,"shading":95,"color":4,"valign":1,"border":1,"paragraphs":[{"text":"b"}]},
          {"x":100,"y":50,"width":100,"height":50,"paragraphs":[{"text":"c"}]},
          {"x":200,"y":50,"width":100,"height":50,"paragraphs":[{"text":"d"}]}]},"B"]}]})",
       Para("A") +
           "openTable(librevenge:table-columns: ((style:column-width: 0.0556in), (style:column-width: 0.0556in), "
           "(style:column-width: 0.0556in)), style:width: 0.1667in, table:align: left)\n"
           "  openTableRow()\n"
           "    openTableCell(style:vertical-align: top, table:number-rows-spanned: 2)\n" +
           Para("a", 3) +
           "    closeTableCell()\n"
           "    openTableCell(fo:background-color: #ff0000, fo:border: 0.0139in solid #000000, "
           "style:vertical-align: middle, table:number-columns-spanned: 2)\n" +
           Para("b", 3) +
           "    closeTableCell()\n"
           "    insertCoveredTableCell()\n"
           "  closeTableRow()\n"
           "  openTableRow()\n"
           "    insertCoveredTableCell()\n"
           "    openTableCell(style:vertical-align: top)\n" +
           Para("c", 3) +
           "    closeTableCell()\n"
           "    openTableCell(style:vertical-align: top)\n" +
           Para("d", 3) +
           "    closeTableCell()\n"
           "  closeTableRow()\n"
           "closeTable()\n" +
           Para("cap") + Para("B")},
      {"a stored picture in the line; its caption hidden as in the pages",
       R"({"version":"3.0","paragraphs":[{"text":["p",{"control":11,"kind":2,"name":"PIC.GIF","width":1800,
          "height":900,"caption":[{"text":"hid"}]}]}],
          "blocks":[{"id":1,"name":"PIC.GIF","kind":"GIF",
          "data":"4749463839610100010080000000000000ffffff2c00000000010001000002024401003b"}]})",
       "openParagraph()\n" + Span("p") +
           "  openFrame(style:vertical-pos: bottom, style:vertical-rel: baseline, svg:height: 0.5000in, "
           "svg:width: 1.0000in, text:anchor-type: as-char)\n"
           "    insertBinaryObject(librevenge:mime-type: image/gif, "
           "office:binary-data: R0lGODlhAQABAIAAAAAAAAD///8sAAAAAAEAAQAAAgJEAQA7)\n"
           "  closeFrame()\n"
           "closeParagraph()\n"},
      {"a bookmark, and a button linking to another document's converted file",
       R"({"version":"3.0","paragraphs":[{"text":[{"control":6,"bookmarks":[{"name":"top","kind":0}]},"go ",
          {"control":10,"flags":16,"width":100,"height":20,"cells":[{"x":0,"y":0,"width":100,"height":20,
          "paragraphs":[{"text":"there"},{"text":"now"}]}]}]}],
          "blocks":[{"id":3,"hypertext":[{"target":"..\\DOCS\\Other.JDX","label":"sec","kind":0}]}]})",
       "openParagraph()\n"
       "  insertField(librevenge:field-type: text:bookmark-start, text:name: top)\n"
       "  insertField(librevenge:field-type: text:bookmark-end, text:name: top)\n" +
           Span("go ") + "  openLink(xlink:href: ../other.odt#sec, xlink:type: simple)\n" +
           Span("there", 2) + Span("now", 2) +
           "  closeLink()\n"
           "closeParagraph()\n"},
      {"a footnote at its place, a page header, a hidden comment left out",
       R"({"version":"3.0","paragraphs":[{"text":["a",{"control":17,"paragraphs":[{"text":"foot"}]},
          {"control":16,"paragraphs":[{"text":"head"}]},{"control":15,"paragraphs":[{"text":"hidden"}]},"b"]}]})",
       "openParagraph()\n" + Span("a") + "  openFootnote(librevenge:number: 1)\n" + Para("foot", 2) +
           "  closeFootnote()\n"
           "  openHeader(librevenge:occurrence: all)\n" +
           Para("head", 2) + "  closeHeader()\n" + Span("b") +
           "closeParagraph()\n"},
      {"list levels, an ordered list, and paragraphs of named styles",
       R"({"version":"3.0","styles":[{"name":"Body"},{"name":"ULI1"},{"name":"ULI2"},{"name":"OLI1"},
          {"name":""},{"name":"Body"},{"name":"BLOCKQUOTE"}],"paragraphs":[{"style":1,"text":"u1"},
          {"style":2,"text":"u2"},{"style":3,"text":"o1"},{"style":5,"text":"d"}]})",
       "openUnorderedListLevel(librevenge:level: 1, librevenge:list-id: 2, text:bullet-char: \u2022, "
       "text:min-label-width: 0.2500in, text:space-before: 0.0000in)\n" +
           Item("u1", 1, "ULI1") +
           "  openUnorderedListLevel(librevenge:level: 2, librevenge:list-id: 2, text:bullet-char: \u2022, "
           "text:min-label-width: 0.2500in, text:space-before: 0.2500in)\n" +
           Item("u2", 2, "ULI2") +
           "  closeUnorderedListLevel()\n"
           "closeUnorderedListLevel()\n"
           "openOrderedListLevel(librevenge:level: 1, librevenge:list-id: 1, style:num-format: 1, "
           "style:num-suffix: ., text:min-label-width: 0.2500in, text:space-before: 0.0000in)\n" +
           Item("o1", 1, "OLI1") +
           "closeOrderedListLevel()\n" + Para("d", 0, "openParagraph(style:display-name: Body 5)")},
      {"a date field holding the page's text, a tab, an automatic number and an outline number",
       R"({"version":"3.0","paragraphs":[{"text":[{"control":8,"format":"yyyy","year":1997,"month":10,"day":9,
          "hour":14,"minute":30},{"control":9},"t",{"control":18,"number":7},
          {"control":28,"kind":1,"level":2,"numbers":[3,0,2]},{"control":20}]}]})",
       "openParagraph()\n"
       "  insertField(librevenge:day: 9, librevenge:field-content: yyyy, librevenge:field-type: text:date, "
       "librevenge:hours: 14, librevenge:minutes: 30, librevenge:month: 10, librevenge:year: 1997, "
       "text:fixed: true)\n"
       "  insertTab()\n" +
           Span("t") + "  openSpan()\n    insertText(text:  7)\n    insertText(text: 3.1.2.)\n  closeSpan()\n" +
           "closeParagraph()\n"},
  };
  // Only the page-span body is compared, so style definitions and other calls before openPageSpan
  // are not checked here; each message names the case that failed.
  for (const TraceCase &c : cases) {
    Trace t = RawTrace(Build(c.json));
    EXPECT_EQ(t.result.outcome, kBridgeWhole) << c.name;
    EXPECT_EQ(Body(t.calls), c.body) << c.name;
  }
}

// Named styles keep their names; empty and repeated names are told apart.
TEST(BridgeTrace, NamedStyles) {
  // Style 1 has an empty name and shows as "JDX 1"; style 2 repeats style 0's name and shows as
  // "Body 2", while the first Body keeps its name. "H2" and "BLOCKQUOTE" inside a name add bold
  // with outline level 2 and half-inch margins.
  Trace t = RawTrace(Build(R"({"version":"3.0","styles":[{"name":"Body"},{"name":""},{"name":"Body"},
      {"name":"H2 part"},{"name":"BLOCKQUOTE"}],"paragraphs":[{"style":3,"text":"x"}]})"));
  // Each line is looked for anywhere in the trace, so neither their order nor other calls are
  // checked; the whole trace is printed on failure.
  for (const char *line : {
           "defineParagraphStyle(librevenge:paragraph-id: 0, style:display-name: Body)",
           "defineParagraphStyle(librevenge:paragraph-id: 1, style:display-name: JDX 1)",
           "defineParagraphStyle(librevenge:paragraph-id: 2, style:display-name: Body 2)",
           "defineParagraphStyle(fo:font-weight: bold, librevenge:paragraph-id: 3, style:display-name: H2 part, "
           "style:font-weight-asian: bold, text:outline-level: 2)",
           "defineParagraphStyle(fo:margin-left: 0.5000in, fo:margin-right: 0.5000in, librevenge:paragraph-id: 4, "
           "style:display-name: BLOCKQUOTE)",
           "openParagraph(style:display-name: H2 part, text:outline-level: 2)",
       })
    EXPECT_NE(t.calls.find(line), std::string::npos) << line << "\n" << t.calls;
}

// One attribute bit and the span's full property list, sorted by name as the trace prints it.
struct AttrCase {
  int attr;
  const char *props;  // what the span gets besides the size
};

// Every attribute bit, the colour, the font tables and the size.
TEST(BridgeTrace, CharacterShapes) {
  // Each case sets a single bit, from 0x01 to 0x40, so no two effects mix: italic, bold,
  // underline, outline, shadow, superscript and subscript.
  const AttrCase cases[] = {
      {0x01, "fo:font-size: 10.0000pt, fo:font-style: italic, style:font-size-asian: 10.0000pt, "
             "style:font-style-asian: italic"},
      {0x02, "fo:font-size: 10.0000pt, fo:font-weight: bold, style:font-size-asian: 10.0000pt, "
             "style:font-weight-asian: bold"},
      {0x04, "fo:font-size: 10.0000pt, style:font-size-asian: 10.0000pt, style:text-underline-style: solid, "
             "style:text-underline-type: single"},
      {0x08, "fo:font-size: 10.0000pt, style:font-size-asian: 10.0000pt, style:text-outline: true"},
      {0x10, "fo:font-size: 10.0000pt, fo:text-shadow: 1pt 1pt, style:font-size-asian: 10.0000pt"},
      {0x20, "fo:font-size: 10.0000pt, style:font-size-asian: 10.0000pt, style:text-position: super 58%"},
      {0x40, "fo:font-size: 10.0000pt, style:font-size-asian: 10.0000pt, style:text-position: sub 58%"},
  };
  for (const AttrCase &c : cases) {
    // No size is given, so every expected span carries the builder's default 10.0000pt.
    std::string json = R"({"version":"3.0","paragraphs":[{"text":"x","cshape":{"attr":)" + std::to_string(c.attr) +
                       "}}]}";
    Trace t = RawTrace(Build(json));
    EXPECT_NE(t.calls.find(std::string("openSpan(") + c.props + ")"), std::string::npos)
        << "attribute " << c.attr << "\n" << t.calls;
  }
  // Size 300 gives 12.0000pt, 25 units a point as with the default 250 and 10pt; colour 4 gives
  // the same #ff0000 as the table case. All seven font indices are 0: the first table's entry
  // becomes the Asian font name and the second table's the Latin one.
  Trace t = RawTrace(Build(R"({"version":"2.1","fonts":[[{"johab":"명조"}],["Times"]],
      "paragraphs":[{"text":"x","cshape":{"size":300,"color":4,"fonts":[0,0,0,0,0,0,0]}}]})"));
  EXPECT_NE(t.calls.find("openSpan(fo:color: #ff0000, fo:font-size: 12.0000pt, style:font-name: Times, "
                         "style:font-name-asian: \uba85\uc870, style:font-size-asian: 12.0000pt)"),
            std::string::npos)
      << t.calls;
}

// Characters of every kind reach the text as Unicode.
TEST(BridgeCharacters, Unicode) {
  // BridgeAppendChar appends to the string it is given, so each case starts from an empty one; the
  // code is printed in hex on failure.
  struct {
    unsigned short code;
    const char *utf8;
  } const cases[] = {
      {'A', "A"},
      {0x8861, "\uac00"},           // the first syllable
      {0xD3BD, "\ud7a3"},           // the last of the 11,172 syllables
      {0x4000, "\u4f3d"},           // the first Hanja of KS C 5601
      {0x3402, "\u3001"},           // a symbol of row 0xA1
      {0x3013, "+"},                 // box drawing, as in the pages
      {0xD3C5, "\u1112\u119e\u11ab"},  // the old syllable, spelled with letters
      {0xD800, "\ufffd"},           // nothing XML can hold
  };
  for (const auto &c : cases) {
    std::string s;
    BridgeAppendChar(c.code, &s);
    EXPECT_EQ(s, c.utf8) << std::hex << c.code;
  }
}

// Input that is no document drives nothing and says why.
TEST(BridgeBadInput, NothingDriven) {
  // Five inputs: a built document with its last 20 bytes cut off, plain text, an empty file, a
  // path that does not exist, and the scratch directory itself. Each must fail with exactly one
  // loss and print no generator call at all.
  std::string dir = ScratchDir();
  std::string whole = Build(R"({"version":"3.0","paragraphs":[{"text":"some text here"}]})");
  std::ifstream in(whole, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Written in binary so that no byte of the cut document is changed.
  std::ofstream(dir + "/cut.jdx", std::ios::binary) << bytes.substr(0, bytes.size() - 20);
  std::ofstream(dir + "/text.jdx") << "This is a letter, not a document.\n";
  // A stream opened and closed at once leaves an empty file.
  std::ofstream(dir + "/empty.jdx");
  for (const char *name : {"cut.jdx", "text.jdx", "empty.jdx", "missing.jdx", "."}) {
    Trace t = RawTrace(dir + "/" + name);
    EXPECT_EQ(t.result.outcome, kBridgeFailed) << name;
    EXPECT_EQ(t.calls, "") << name;
    EXPECT_EQ(t.result.losses.size(), 1u) << name;
  }
}

// A picture that cannot be found is a loss; the rest is converted.
TEST(BridgeLosses, MissingPicture) {
  // No block is given for the picture, so nothing supplies it; the loss names it as NONE.BMP,
  // without the drive.
  Trace t = RawTrace(Build(R"({"version":"3.0","paragraphs":[{"text":["p",{"control":11,"kind":0,
      "name":"C:\\NONE.BMP","width":900,"height":900}]}]})"));
  EXPECT_EQ(t.result.outcome, kBridgeLossy);
  ASSERT_EQ(t.result.losses.size(), 1u);
  EXPECT_EQ(t.result.losses[0], "picture NONE.BMP: not found");
  // The missing picture leaves no frame: the body is exactly the paragraph with its one span of
  // "p".
  EXPECT_EQ(Body(t.calls), Para("p"));
}
