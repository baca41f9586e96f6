// The writer's output routines and character output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "reader/jdxml.h"
#include "writer/output.h"
#include "writer/state.h"

namespace {

// Collects what the writer emits while it lives.
class Capture {
 public:
  // Tests the writer's output routines. They all write to the global OutPutFilePoint under
  // switches held in globals: OutPutFilter, the scan-pass and hidden-comment flags, and
  // OutPutHiddenMarkup. Capture points that stream at a temporary file for its lifetime and reads
  // back what was written. WriterTest resets the switches before each test, and a test that
  // changes one restores it. The cases cover character conversion, hidden-comment filtering, the
  // silencing switches, buffer truncation, summary and title output, and the tag chosen for a
  // style name.
  Capture() : file_(tmpfile()) { OutPutFilePoint = file_; }
  ~Capture() {
    // The global is cleared before the file is closed, so it never names a closed stream.
    OutPutFilePoint = nullptr;
    fclose(file_);
  }
  std::string text() {
    // Buffered output is flushed before rewinding so that it is in the file when read back.
    fflush(file_);
    std::string s;
    rewind(file_);
    for (int c; (c = fgetc(file_)) != EOF;) s += static_cast<char>(c);
    return s;
  }

 private:
  FILE *file_;
};

class WriterTest : public ::testing::Test {
 protected:
  // These switches are globals that outlive each test, so every one the tests touch is set back to
  // ordinary output: filter on, no scan pass, outside hidden comments, and safe markup with its
  // parser state cleared.
  void SetUp() override {
    OutPutFilter = 1;
    WriteCharCode = 1;
    ExternGlobalCheckFirstScan = 0;
    GlobalCheckInHiddenComment = 0;
    OutPutHiddenMarkup = HiddenMarkup::kSafe;
    RvResetHiddenMarkup();
  }
};

struct CharCase {
  unsigned short code;
  const char *html;
  const char *why;
};

TEST_F(WriterTest, CharactersBecomeEucKrOrReferences) {
  // Three kinds of result appear: KS bytes where a code has them, a numeric reference to a Unicode
  // value or to the document's own code, and blanks or ASCII line characters where the case says
  // there is no KS character.
  const CharCase cases[] = {
      {'A', "A", "ASCII"},
      {'<', "&lt;", "markup is escaped"},
      {'>', "&gt;", "markup is escaped"},
      {'&', "&amp;", "markup is escaped"},
      {0x0085, "  ", "no KS character: two blanks"},
      {0x8861, "\xB0\xA1", "first of the 2350 syllables"},
      {0xD3B7, "\xC8\xFE", "last of the 2350 syllables"},
      {0x4000, "\xCA\xA1", "first Hanja"},
      {0x3401, "\xA1\xA1", "ideographic space"},
      {0x1F01, "\xAA\xA1", "first Hiragana"},
      {0x3013, "+", "line drawing corner"},
      {0x301C, "-", "line drawing horizontal"},
      {0x3049, "|", "line drawing vertical"},
      {0x3053, "=", "double line"},
      {0x3017, "&#12311;", "no equivalent: the document's own code"},
      {0x37C0, "&#14272;", "special glyph without a KS code"},
      {0xB441, "\xA4\xB7", "the letter ieung alone"},
      {0x8841, "\xA4\xA1", "the letter kiyeok alone"},
      {0x8461, "\xA4\xBF", "the vowel a alone"},
      {0x8444, "\xA4\xA3", "a final-only letter alone"},
      {0x99B1, "&#46624;", "a modern syllable outside KS C 5601 (U+B620)"},
      {0xD3C5, "&#4370;&#4510;&#4523;", "the old syllable spelled with conjoining letters"},
  };
  for (const CharCase &c : cases) {
    // A fresh Capture for each case keeps each character's output separate.
    Capture capture;
    outChar(c.code, 1);
    EXPECT_EQ(capture.text(), c.html) << std::hex << c.code << " " << c.why;
  }
}

// Hidden-comment text is written whatever the filter says, as the style
// switch says: filtered, raw, or as text.
TEST_F(WriterTest, HiddenCommentsFollowTheStyleSwitchEvenWhenOutputIsOff) {
  const struct {
    HiddenMarkup mode;
    const char *html;
  } cases[] = {
      {HiddenMarkup::kSafe, "<b>1&lt;2</b>\n"},
      {HiddenMarkup::kRaw, "<b onclick=x>1<2</b>\n<i"},
      {HiddenMarkup::kText, "&lt;b onclick=x&gt;1&lt;2&lt;/b&gt;\n&lt;i"},
  };
  for (const auto &c : cases) {
    OutPutHiddenMarkup = c.mode;
    // Resetting for each case clears the markup state left by the previous mode, so every mode
    // starts outside any tag.
    RvResetHiddenMarkup();
    GlobalCheckInHiddenComment = 1;
    OutPutFilter = 0;  // ordinary output is suppressed inside comments
    Capture capture;
    for (const char *p = "<b onclick=x>1<2</b>"; *p != '\0'; ++p) outChar(static_cast<unsigned char>(*p), 1);
    outHidden("\n");
    outChar('<', 1);
    outChar('i', 1);
    // The end of the body: a tag still open is dropped.
    RvFinishHiddenMarkup();
    // Safe mode keeps the b tag without its attribute, escapes the lone '<' and drops the
    // unfinished "<i"; raw and text modes keep it.
    EXPECT_EQ(capture.text(), c.html) << static_cast<int>(c.mode);
  }
  OutPutHiddenMarkup = HiddenMarkup::kSafe;
}

TEST_F(WriterTest, HiddenCommentsWriteNothingInTheScanPass) {
  GlobalCheckInHiddenComment = 1;
  OutPutFilter = 0;
  // In the scan pass nothing reaches the file in any mode, even with the hidden-comment flag set.
  ExternGlobalCheckFirstScan = 1;
  for (HiddenMarkup mode : {HiddenMarkup::kSafe, HiddenMarkup::kRaw, HiddenMarkup::kText}) {
    OutPutHiddenMarkup = mode;
    Capture capture;
    outChar('<', 1);
    outHidden("x");
    RvFinishHiddenMarkup();
    EXPECT_EQ(capture.text(), "") << static_cast<int>(mode);
  }
  OutPutHiddenMarkup = HiddenMarkup::kSafe;
}

TEST_F(WriterTest, SwitchesSilenceOrdinaryOutput) {
  OutPutFilter = 0;
  Capture capture;
  out("a");
  outf("%d", 1);
  outfKs("%s", "b");
  outChar('c', 1);
  EXPECT_EQ(capture.text(), "");
}

TEST_F(WriterTest, FormattedPiecesAreCutAtTheBuffer) {
  Capture capture;
  std::string big(5000, 'x');
  outf("%s", big.c_str());
  // outf formats into a buffer of kFormatBufSize characters, so the 5000-character piece comes out
  // as that buffer less its terminating zero.
  EXPECT_EQ(capture.text().size(), static_cast<size_t>(kFormatBufSize - 1));
}

TEST_F(WriterTest, KsFormattingConvertsJohabBytes) {
  Capture capture;
  // The argument bytes 0x88 0x61 become the same two KS bytes that outChar gives for code 0x8861,
  // and the ASCII around them passes through unchanged.
  outfKs("<A HREF=\"%s\">", "\x88\x61.jdx");
  EXPECT_EQ(capture.text(), "<A HREF=\"\xB0\xA1.jdx\">");
}

TEST_F(WriterTest, SummaryWritesTitleAndTheListersCells) {
  SummaryInfo summary{};
  summary.text[0] = 0x8861;  // 가
  summary.text[1] = '<';
  OutPutHeader = 1;
  RvOutPutSummaryInfo = 0;
  {
    Capture capture;
    // With the header switch on and summary output off, only the title line is written, its text
    // converted and escaped.
    printJdxSummary2JDXML(&summary);
    EXPECT_EQ(capture.text(), "<TITLE>\xB0\xA1&lt;</TITLE>\n");
  }
  SummaryInfo empty{};
  OutPutHeader = 0;
  OutPutFilter = 0;
  RvOutPutSummaryInfo = 1;
  {
    Capture capture;
    // With an empty title and summary output on, two table cells are written even though
    // OutPutFilter is 0, and the filter is still 0 afterwards.
    printJdxSummary2JDXML(&empty);
    EXPECT_EQ(capture.text(), "<td>Untitled</td><td>\xC1\xF6\xC0\xBA\xC0\xCC \xBE\xF8\xC0\xBD</td>");
    EXPECT_EQ(OutPutFilter, 0);
  }
  RvOutPutSummaryInfo = 0;
}

TEST_F(WriterTest, TitleWithoutTerminatorStopsAtTheAuthor) {
  SummaryInfo summary{};
  for (int i = 0; i < kSummaryChars; ++i) summary.text[i] = 'a';
  OutPutHeader = 1;
  Capture capture;
  // With no zero in the text, the title ends at kSummaryAuthor, where the author part begins.
  printJdxSummary2JDXML(&summary);
  EXPECT_EQ(capture.text(), "<TITLE>" + std::string(kSummaryAuthor, 'a') + "</TITLE>\n");
  OutPutHeader = 0;
}

TEST_F(WriterTest, StyleNamesChooseTags) {
  const char *names[] = {"Body", "H1 title", "ULI2 list", "xHRy", "OLI1", "\xAF\xA2 formula", "pre"};
  const char *tags[] = {"", "H1", "ULI2", "HR", "OLI1", "MATH", ""};
  // Start must report 1 before the styles are named. A tag can be found inside a name, as "xHRy"
  // gives HR, and some names give no tag at all.
  ASSERT_EQ(printJdxStyleStart2JDXML(7), 1);
  for (int i = 0; i < 7; ++i) printJdxStyle2JDXML(i, const_cast<char *>(names[i]));
  printJdxStyleEnd2JDXML();
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(GlobalStyleTag[i].tag, tags[i]) << names[i];
  RvFreeStyleTags();
}

}  // namespace
