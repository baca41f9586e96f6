// The document container and the paragraph list reader, against the trace
// writer. Documents come from the project's document builder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "reader/container.h"
#include "reader/jdxml.h"
#include "tests/trace_writer.h"

namespace {

// Creates one scratch directory on the first call (mkdtemp swaps the X's for unique characters)
// and keeps its path in a static, so every document built during the run lands in the same
// directory.
std::string ScratchDir() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/zel-container-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  return dir;
}

// Builds a document from a JSON description and returns its bytes.
std::string Build(const std::string &json) {
  // A run-wide counter gives each build its own base name, e.g. doc1 and doc2, so one test's JSON
  // and output never overwrite another's.
  static int serial = 0;
  std::string base = ScratchDir() + "/doc" + std::to_string(++serial);
  // The temporary stream is flushed and closed at the end of this statement, so the builder sees
  // the whole JSON file.
  std::ofstream(base + ".json") << json;
  std::string cmd = std::string(ZEL_PYTHON) + " " + ZEL_SOURCE_DIR + "/tools/jdxbuild.py " + base + ".json -o " +
                    base + ".jdx";
  // Only a non-fatal failure is recorded; the output file is still read, and if it is missing the
  // result is an empty string, which Convert treats as an empty document.
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "builder failed on " << json;
  // Binary mode keeps the document's bytes exactly as the builder wrote them.
  std::ifstream in(base + ".jdx", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every output switch is on by default except summary-only reading; Convert copies these fields
// into the reader's global switches.
struct Flags {
  int summary_only = 0;
  int rear = 1;
  int hypertext = 1;
  int pictures = 1;
  int char_info = 1;
};

// Runs the reader over the bytes; returns its result, the trace in *trace.
int Convert(const std::string &bytes, std::string *trace, Flags flags = {}, int fail_at = 0) {
  // The switches are globals, so they are set again before every run; otherwise one test's flags
  // would carry into the next.
  RvOutPutSummaryInfo = flags.summary_only;
  OutPutRearInfo = flags.rear;
  ScanHyperTextInfo = flags.hypertext;
  RvOutPutEmbeddedPicture = flags.pictures;
  OutPutCharInfo = flags.char_info;
  // The tests below use fail_at as the 1-based number of the writer call that returns 0; 0 makes
  // no call fail.
  TraceReset(fail_at);
  // The string's bytes are read in place; the cast only satisfies fmemopen's non-const parameter,
  // and "rb" never writes to them.
  FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  // fmemopen may refuse a zero-length buffer, so an empty input is passed as a fresh, empty
  // temporary file instead.
  if (bytes.empty()) f = tmpfile();
  int result = ConvertJdx2JDXML(f);
  fclose(f);
  *trace = TraceLog();
  EXPECT_EQ(JdxmlInfo, nullptr);  // released on every path
  return result;
}

// One paragraph, seven font tables with fonts only in the first and last, and two styles; the '<'
// in the title shows up unchanged in the trace.
const char *kMinimal21 = R"({"version": "2.1", "title": "T<1>", "author": "A",
  "fonts": [["F0"], [], [], [], [], [], ["U"]],
  "styles": [{"name": "Normal"}, {"name": "H1 big"}],
  "paragraphs": [{"text": "Hi", "style": 1, "pshape": {"left_margin": 250, "indent": -125, "align": 3}}]})";

// The expected trace fixes the order of the header sections; the paragraph head reports count=3
// for the two characters of "Hi".
TEST(Container, ReadsEveryHeaderSectionInOrder) {
  std::string trace;
  ASSERT_EQ(Convert(Build(kMinimal21), &trace), 1);
  EXPECT_EQ(trace,
            "DocStart\n"
            "  HeaderStart\n"
            "    Header refused=0 compressed=0 info=0\n"
            "    Summary title=\"T<1>\" author=\"A\"\n"
            "    FontTable 0\n"
            "      Font 0 \"F0\"\n"
            "    FontTableEnd 0\n"
            "    FontTable 1\n    FontTableEnd 1\n"
            "    FontTable 2\n    FontTableEnd 2\n"
            "    FontTable 3\n    FontTableEnd 3\n"
            "    FontTable 4\n    FontTableEnd 4\n"
            "    FontTable 5\n    FontTableEnd 5\n"
            "    FontTable 6\n"
            "      Font 0 \"U\"\n"
            "    FontTableEnd 6\n"
            "    Styles 2\n"
            "      Style 0 \"Normal\"\n"
            "      Style 1 \"H1 big\"\n"
            "    StylesEnd\n"
            "    HeaderStartEnd\n"
            "  HeaderEnd\n"
            "  BodyStart\n"
            "    Para\n"
            "      Head count=3 lines=1 style=1\n"
            "      PStyle margin=250 indent=-125 align=3\n"
            "      Line 0\n"
            "      ParaStartEnd\n"
            "      Text\n"
            "        CharInfo size=250 color=0\n"
            "          FontInfo\n"
            "            Attr 0x00\n"
            "              'H'\n"
            "              'i'\n"
            "            AttrEnd\n"
            "          FontInfoEnd\n"
            "        CharInfoEnd\n"
            "      TextEnd\n"
            "    ParaEnd\n"
            "  BodyEnd\n"
            "DocEnd\n");
  EXPECT_TRUE(TraceNested());
}

// Versions 2.1 and 3.0 have seven font tables and 2.0 has five; only 3.0 fails without the closing
// block head.
TEST(Container, VersionsDifferInFontTablesAndTrailingBlocks) {
  struct Case {
    const char *json;
    int result;
    int font_tables;
  };
  const Case cases[] = {
      {R"({"version": "2.0", "styles": [{"name": "S"}]})", 1, 5},
      {R"({"version": "2.1", "styles": [{"name": "S"}]})", 1, 7},
      {R"({"version": "3.0", "styles": [{"name": "S"}]})", 1, 7},
      // A 3.0 document must end with the (0, 0) block head.
      {R"({"version": "3.0", "end_block": false})", 0, 7},
      // A 2.0 document is never read through the decompressor.
      {R"({"version": "2.0", "compress_flag": 1})", 1, 5},
  };
  for (const Case &c : cases) {
    std::string trace;
    EXPECT_EQ(Convert(Build(c.json), &trace), c.result) << c.json;
    size_t tables = 0;
    // The search text ends in a space, so it matches only the opening records and never
    // "FontTableEnd".
    for (size_t at = trace.find("FontTable "); at != std::string::npos; at = trace.find("FontTable ", at + 1)) ++tables;
    EXPECT_EQ(tables, static_cast<size_t>(c.font_tables)) << c.json;
  }
}

// Both refusals return 0 and the trace ends with the header record; the second case reports
// refused=0 but still stops.
TEST(Container, RefusalsStopAfterTheHeaderRecord) {
  const std::string header_only =
      "DocStart\n"
      "  HeaderStart\n"
      "    Header refused=%d compressed=0 info=0\n";
  struct Case {
    const char *json;
    int refused;
  };
  const Case cases[] = {
      {R"({"version": "3.0", "refused": 1})", 1},
      // The sixth byte after the text is not 0x05.
      {R"({"version": "2.0", "signature_override": "4a445820446f63756d656e742046696c652056322e3030201a0102030406"})", 0},
  };
  for (const Case &c : cases) {
    std::string trace;
    EXPECT_EQ(Convert(Build(c.json), &trace), 0) << c.json;
    char expected[256];
    // The refused value is written into the shared expected prefix.
    snprintf(expected, sizeof expected, header_only.c_str(), c.refused);
    EXPECT_EQ(trace, expected) << c.json;
  }
}

// Summary-only reading still counts as a success, returning 1, even though the trace stops before
// the font tables.
TEST(Container, SummaryOnlyReadingStopsAfterTheSummary) {
  std::string trace;
  Flags flags;
  flags.summary_only = 1;
  EXPECT_EQ(Convert(Build(kMinimal21), &trace, flags), 1);
  EXPECT_EQ(trace,
            "DocStart\n"
            "  HeaderStart\n"
            "    Header refused=0 compressed=0 info=0\n"
            "    Summary title=\"T<1>\" author=\"A\"\n");
}

// A bad entry fails the whole block before any entry is reported, so the trace holds the Summary
// record but no InfoBlock record.
TEST(Container, InformationBlockMustFillItsStatedLength) {
  struct Case {
    const char *json;
    int result;
    const char *expect;
  };
  const Case cases[] = {
      {R"({"version": "2.1", "info_blocks": [{"id": 7, "data": "414243"}, {"id": 8, "data": "44"}]})", 1,
       "InfoBlock 7 \"ABC\"\n    InfoBlock 8 \"D\"\n"},
      // The entry claims more than the block's stated length holds.
      {R"({"version": "2.1", "info_blocks": [{"id": 7, "data": "414243"}], "info_length": 6})", 0, "Summary"},
      // An entry of length 0 reads nothing and fails.
      {R"({"version": "3.0", "info_blocks": [{"id": 7, "data": ""}]})", 0, "Summary"},
  };
  for (const Case &c : cases) {
    std::string trace;
    EXPECT_EQ(Convert(Build(c.json), &trace), c.result) << c.json;
    EXPECT_NE(trace.find(c.expect), std::string::npos) << trace;
    // A failed read must not report even the entries that came before the bad one.
    if (c.result == 0) {
      EXPECT_EQ(trace.find("InfoBlock"), std::string::npos) << trace;
    }
  }
}

// A paragraph holding n hyperlink buttons, each of which takes one entry.
std::string Buttons(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += std::string(i ? ", " : "") + R"({"control": 10, "flags": 16, "width": 100, "height": 50, "cells": []})";
  return R"("paragraphs": [{"text": [)" + text + "]}], ";
}

// The first block gives two entries for the two buttons; records are 617 bytes here, since 1234
// bytes hold two, so the 1000-byte block holds no whole record and adds none, and the id 9 block
// adds nothing.
TEST(Container, HypertextBlocksFillTheTable) {
  // 1234 bytes are two records; 1000 bytes are no whole number of records.
  std::string trace;
  ASSERT_EQ(Convert(Build(R"({"version": "3.0", )" + Buttons(2) + R"("blocks": [
      {"id": 3, "hypertext": [{"target": "Xabc.jdx", "label": "L", "kind": 2},
                              {"target": "other.jdx", "kind": 0}]},
      {"id": 3, "length": 1000, "data": ")" + std::string(2000, '0') + R"("},
      {"id": 9, "data": "0102"}]})"),
                    &trace),
            1);
  ASSERT_EQ(ExternGlobalHyperTextNumber, 2);
  EXPECT_STREQ(ExternGlobalHyperText[0].target, "abc.jdx");  // kind 2 drops the first character
  EXPECT_EQ(ExternGlobalHyperText[0].kind, 2);
  EXPECT_EQ(ExternGlobalHyperText[0].label[0], 'L');
  EXPECT_STREQ(ExternGlobalHyperText[1].target, "other.jdx");
  // The hyperlink table is global and outlives a conversion, so it is freed before the next run
  // reuses it.
  RvFreeHyperText();

  // Entries past the body's buttons are not kept.
  const char *blocks = R"("blocks": [{"id": 3, "hypertext": [{"target": "a"}, {"target": "b"}, {"target": "c"}]}]})";
  // Three entries are offered each time, and the number kept equals the button count: 0, 1 and 3.
  for (int buttons : {0, 1, 3}) {
    ASSERT_EQ(Convert(Build(R"({"version": "3.0", )" + Buttons(buttons) + blocks), &trace), 1);
    EXPECT_EQ(ExternGlobalHyperTextNumber, buttons);
    RvFreeHyperText();
  }

  // With the rear switch off an uncompressed document's blocks are not read.
  Flags off;
  off.rear = 0;
  ASSERT_EQ(Convert(Build(R"({"version": "3.0", "blocks": [{"id": 3, "hypertext": [{"target": "a"}]}], "end_block": false})"),
                    &trace, off),
            1);
  EXPECT_EQ(ExternGlobalHyperTextNumber, 0);
}

// The first block's three data bytes give the size 3 in the hook's record; the second block, only
// four bytes long, is skipped.
TEST(Container, EmbeddedPicturesReachTheHook) {
  std::string trace;
  ASSERT_EQ(Convert(Build(R"({"version": "3.0", "blocks": [
      {"id": 1, "name": "LOGO.BMP", "kind": "BMP", "data": "424d00"},
      {"id": 1, "length": 4, "data": "00000000"}]})"),
                    &trace),
            1);
  EXPECT_NE(trace.find("EmbPic \"LOGO.BMP\" 3\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("EmbPic \"\""), std::string::npos);  // a block shorter than its head is skipped
}

// A writer call that returns 0 ends the conversion at once, wherever it is.
TEST(Container, EveryWriterFailureStopsTheReading) {
  // One document is built once and read again for every failure point.
  std::string bytes = Build(R"({"version": "3.0", "title": "t", "fonts": [["F"]], "styles": [{"name": "S"}],
      "paragraphs": [{"text": "ab"}, {"text": ["x", 30, 30, "y"]}],
      "blocks": [{"id": 1, "name": "p", "kind": "k", "data": "00"}]})");
  std::string full;
  ASSERT_EQ(Convert(bytes, &full), 1);
  int calls = 0;
  // Every trace line stands for one writer call, so the line count is the number of calls a full
  // read makes.
  for (char c : full) calls += c == '\n';
  // A picture that cannot be saved is the one failure the reading survives.
  int picture_call = 0;
  // The EmbPic call's number is the count of lines before it plus one, matching the 1-based
  // fail_at.
  for (size_t at = 0; at < full.find("EmbPic"); ++at) picture_call += full[at] == '\n';
  ++picture_call;
  for (int fail_at = 1; fail_at <= calls; ++fail_at) {
    std::string trace;
    int result = Convert(bytes, &trace, Flags{}, fail_at);
    if (fail_at == picture_call) {
      EXPECT_EQ(result, 1);
      continue;
    }
    EXPECT_EQ(result, 0) << fail_at;
    int lines = 0;
    for (char c : trace) lines += c == '\n';
    // The failing call is still logged and nothing after it is, so the trace has exactly fail_at
    // lines.
    EXPECT_EQ(lines, fail_at);
  }
}

TEST(Container, TruncationAnywhereFailsCleanly) {
  std::string bytes = Build(R"({"version": "3.0", "title": "t", "info_blocks": [{"id": 1, "data": "41"}],
      "fonts": [["F"]], "styles": [{"name": "S"}],
      "paragraphs": [{"text": "ab", "char_shapes": [{"color": 4}, null, null]}, {"text": "c"}],
      "blocks": [{"id": 3, "hypertext": [{"target": "x"}]}]})");
  // Every proper prefix must fail, including n = 0, which goes through the empty temporary file.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string trace;
    EXPECT_EQ(Convert(bytes.substr(0, n), &trace), 0) << n;
  }
  // Clears the global hyperlink table so that later tests start with it empty.
  RvFreeHyperText();
}

// A null stream is refused before anything is written.
TEST(Container, NoStreamIsAFailure) { EXPECT_EQ(ConvertJdx2JDXML(nullptr), 0); }

// Shape transitions inside the character stream.
struct ShapeCase {
  const char *name;
  const char *json;
  int char_info;
  const char *expect;
};

// Each case compares only the text between the paragraph head and its end; the character-info
// switch decides whether size and colour records wrap the attribute runs.
TEST(ParagraphReader, ShapeTransitionsNest) {
  const ShapeCase cases[] = {
      {"colour change with size and colour output",
       R"({"version": "3.0", "paragraphs": [{"text": "ab", "char_shapes": [{"attr": 1}, {"attr": 1, "color": 4}, null]}]})",
       1,
       "      Text\n"
       "        CharInfo size=250 color=0\n"
       "          FontInfo\n"
       "            Attr 0x01\n"
       "              'a'\n"
       "            AttrEnd\n"
       "          FontInfoEnd\n"
       "        CharInfoEnd\n"
       "        CharInfo size=250 color=4\n"
       "          FontInfo\n"
       "            Attr 0x01\n"
       "              'b'\n"
       "            AttrEnd\n"
       "          FontInfoEnd\n"
       "        CharInfoEnd\n"
       "      TextEnd\n"},
      {"colour change without size and colour output",
       R"({"version": "3.0", "paragraphs": [{"text": "ab", "char_shapes": [{"attr": 1}, {"attr": 1, "color": 4}, null]}]})",
       0,
       "      Text\n"
       "        Attr 0x01\n"
       "          'a'\n"
       "          'b'\n"
       "        AttrEnd\n"
       "      TextEnd\n"},
      {"a control closes the run and the shape reopens after it",
       R"({"version": "2.1", "paragraphs": [{"text": ["a", 30, 30, "b"]}]})", 0,
       "      Text\n"
       "        Attr 0x00\n"
       "          'a'\n"
       "        AttrEnd\n"
       "      TextEnd\n"
       "      Control 30\n"
       "      ControlEnd\n"
       "      Text\n"
       "        Attr 0x00\n"
       "          'b'\n"
       "        AttrEnd\n"
       "      TextEnd\n"},
      {"2.0 shapes write no formatting calls",
       R"({"version": "2.0", "paragraphs": [{"text": ["a", 12, "b"], "char_shapes": [{"size": 100}, null, {"size": 300}, null]}]})",
       1,
       "      Text\n"
       "        'a'\n"
       "      TextEnd\n"
       "      Control 12\n"
       "      ControlEnd\n"
       "      Text\n"
       "        'b'\n"
       "      TextEnd\n"},
      {"code 0 in 3.0 counts one unit, a mid-paragraph end mark writes nothing",
       R"({"version": "3.0", "paragraphs": [{"text": ["a", 0, 13, "b"]}]})", 0,
       "      Text\n"
       "        Attr 0x00\n"
       "          'a'\n"
       "        AttrEnd\n"
       "      TextEnd\n"
       "      Control 0\n"
       "      ControlEnd\n"
       "      Text\n"
       "        Attr 0x00\n"
       "          'b'\n"
       "        AttrEnd\n"
       "      TextEnd\n"},
  };
  for (const ShapeCase &c : cases) {
    std::string trace;
    Flags flags;
    flags.char_info = c.char_info;
    EXPECT_EQ(Convert(Build(c.json), &trace, flags), 1) << c.name;
    size_t from = trace.find("ParaStartEnd\n");
    size_t to = trace.find("    ParaEnd");
    ASSERT_NE(from, std::string::npos) << c.name;
    // Adding 13 skips "ParaStartEnd\n", and the end point is the indent of the ParaEnd line, so
    // the slice ends with the last TextEnd line.
    EXPECT_EQ(trace.substr(from + 13, to - from - 13), c.expect) << c.name << "\n" << trace;
    EXPECT_TRUE(TraceNested()) << c.name;
  }
}

TEST(ParagraphReader, EmptyParagraphHasNoTextRun) {
  std::string trace;
  ASSERT_EQ(Convert(Build(R"({"version": "2.1", "paragraphs": [{"text": ""}]})"), &trace), 1);
  // An empty paragraph goes straight from the head to ParaEnd, with no Text run between them.
  EXPECT_NE(trace.find("      ParaStartEnd\n    ParaEnd\n"), std::string::npos) << trace;
}

TEST(ParagraphReader, CharactersBeforeTheFirstShapeRecordHaveNoShape) {
  std::string trace;
  ASSERT_EQ(Convert(Build(R"({"version": "3.0", "paragraphs": [{"text": "ab", "char_shapes": [1, 1, 1]}]})"), &trace), 1);
  // The characters are written directly inside Text, with no Attr run around them.
  EXPECT_NE(trace.find("      Text\n        'a'\n        'b'\n      TextEnd\n"), std::string::npos) << trace;
}

}  // namespace
