// CGI support: request arguments, the style file, and file echo into pages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cgi/cgi_args.h"
#include "cgi/csp.h"
#include "cgi/http_header.h"
#include "cgi/preamble.h"
#include "cgi/style.h"
#include "cgi/tree_path.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------------------
// Fixture helpers

std::string scratch_dir() {
  mkdir(ZEL_TEST_TMP, 0755);  // already there is fine
  return ZEL_TEST_TMP;
}

// A scratch file with the given bytes, removed at the end of the test.
// Test processes may run in parallel, so names carry the process id.
class TempFile {
 public:
  // Names are dir/cgi_<pid>_<n>, and the static counter keeps them apart within one process. Bytes
  // are written in binary mode so NULs and CRs land exactly. If the file cannot be opened, nothing
  // is written and the path names a missing file.
  explicit TempFile(const std::string &bytes) {
    static int counter = 0;
    path_ = scratch_dir() + "/cgi_" + std::to_string(getpid()) + "_" +
            std::to_string(counter++);
    FILE *f = std::fopen(path_.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  // Copying is deleted so two objects never unlink the same path.
  ~TempFile() { unlink(path_.c_str()); }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Sets (or, for null, removes) one variable and puts the old state back.
class ScopedEnv {
 public:
  // The old value is copied into a string before apply, because setenv may reuse the storage that
  // getenv's pointer refers to.
  ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    apply(value);
  }
  // Puts the old value back, or unsets the variable if there was none.
  ~ScopedEnv() { apply(had_old_ ? old_.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  void apply(const char *value) {
    if (value != nullptr)
      setenv(name_.c_str(), value, 1);
    else
      unsetenv(name_.c_str());
  }
  std::string name_;
  std::string old_;
  // Tells an unset variable apart from one set to the empty string, which is a value of its own.
  bool had_old_ = false;
};

// Points the stdin stream at a file with the given bytes.
class StdinFrom {
 public:
  // freopen keeps the stdin stream but points it at the scratch file, so code reading stdin sees
  // these bytes from the start. file_ is already built when this body runs.
  explicit StdinFrom(const std::string &bytes) : file_(bytes) {
    EXPECT_NE(std::freopen(file_.path(), "rb", stdin), nullptr);
  }
  // stdin moves to /dev/null before file_ is destroyed and unlinked, so later reads meet end of
  // file rather than a removed file.
  ~StdinFrom() { EXPECT_NE(std::freopen("/dev/null", "rb", stdin), nullptr); }

 private:
  TempFile file_;
};

// Sends fd 1 into a scratch file; Take() puts it back and returns the bytes.
class StdoutCapture {
 public:
  // Pending stdio output is flushed first so it reaches the real stdout. Then fd 1 is saved with
  // dup, the empty scratch file is opened over it, and the spare descriptor is closed, leaving
  // only fd 1 on the file.
  StdoutCapture() : file_("") {
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = open(file_.path(), O_WRONLY | O_TRUNC);
    dup2(fd, 1);
    close(fd);
  }
  ~StdoutCapture() { Restore(); }
  StdoutCapture(const StdoutCapture &) = delete;
  StdoutCapture &operator=(const StdoutCapture &) = delete;

  // Restore runs first so that everything still buffered in stdout is flushed into the file before
  // it is read back.
  std::string Take() {
    Restore();
    std::string bytes;
    FILE *f = std::fopen(file_.path(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
    std::fclose(f);
    return bytes;
  }

 private:
  // A negative saved_ means fd 1 is already back, so a Take followed by the destructor restores
  // only once. The flush sends bytes buffered during the capture into the file rather than to the
  // real stdout.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }
  TempFile file_;
  int saved_ = -1;
};

// The caller's array, freed whatever the test found.
struct Arguments {
  // The vector keeps at least one entry so data() points at storage even when max is 0.
  // retrieve_arguments fills at most max entries and returns how many it filled.
  explicit Arguments(int max) : entries(max > 0 ? max : 1) {
    count = retrieve_arguments(entries.data(), max);
  }
  // Only the filled entries are freed, whatever the expectations found.
  ~Arguments() { free_arguments(entries.data(), count); }
  Pairs pairs() const {
    Pairs out;
    for (int i = 0; i < count; ++i) out.emplace_back(entries[i].name, entries[i].value);
    return out;
  }
  std::vector<entry> entries;
  int count = 0;
};

// Array size the tests treat as the converter's; ConverterArrayHoldsNinetySixPairs fills exactly
// this many.
constexpr int kConverterEntries = 96;

// ---------------------------------------------------------------------------
// Request arguments

struct QueryCase {
  const char *label;
  const char *method;  // null: variable unset
  const char *query;   // null: variable unset
  Pairs expected;
};

// Cases print as their labels, so test names stay readable and stable.
void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.label; }

class QueryDecoding : public ::testing::TestWithParam<QueryCase> {};

// CONTENT_LENGTH and a body are set in every case, so a reader that took the body for a method
// other than POST would show z and y pairs.
TEST_P(QueryDecoding, GivesPairsInOrder) {
  const QueryCase &c = GetParam();
  ScopedEnv method("REQUEST_METHOD", c.method);
  ScopedEnv query("QUERY_STRING", c.query);
  ScopedEnv length("CONTENT_LENGTH", "5");
  StdinFrom body("z=9&y");  // must be ignored unless the method is POST
  Arguments args(kConverterEntries);
  EXPECT_EQ(args.pairs(), c.expected);
}

// 300 bytes: past the 255 a style value keeps, but within the 511 an argument keeps.
const std::string kLong(300, 'v');
const std::string kLongQuery = "big=" + kLong + "&n=1";

// The cases fix the order of steps. The string is split at '&' before unescaping, so %26 stays
// inside a value. Unescaping comes before the split at the first '=', so %3D in a name splits it.
// '+' becomes a blank before unescaping, so %2B stays a plus. A '%' with fewer than two characters
// after it is kept, while unchecked digits like zz still make a byte. An empty query gives one
// empty pair and an unset one gives none. Any method but exactly POST reads the query.
INSTANTIATE_TEST_SUITE_P(
    Cgi, QueryDecoding,
    ::testing::Values(
        QueryCase{"OnePair", "GET", "mode=1", {{"mode", "1"}}},
        QueryCase{"NoQueryString", "GET", nullptr, {}},
        QueryCase{"NoMethodReadsQuery", nullptr, "mode=para", {{"mode", "para"}}},
        QueryCase{"LowerCasePostIsGet", "post", "a=1", {{"a", "1"}}},
        QueryCase{"OtherMethodIsGet", "HEAD", "a=1", {{"a", "1"}}},
        QueryCase{"EmptyGivesOneEmptyPair", "GET", "", {{"", ""}}},
        QueryCase{"TrailingAmpersand", "GET", "a=1&", {{"a", "1"}, {"", ""}}},
        QueryCase{"TwoAmpersands", "GET", "&&", {{"", ""}, {"", ""}, {"", ""}}},
        QueryCase{"NoEqualsIsNameOnly", "GET", "flag&b=2", {{"flag", ""}, {"b", "2"}}},
        QueryCase{"SecondEqualsStaysInValue", "GET", "a=b=c", {{"a", "b=c"}}},
        QueryCase{"PlusIsBlank", "GET", "a+b=c+d", {{"a b", "c d"}}},
        QueryCase{"EscapedBlank", "GET", "x=%20y", {{"x", " y"}}},
        QueryCase{"EscapedPlusStaysPlus", "GET", "x=1%2B1", {{"x", "1+1"}}},
        QueryCase{"HexInEitherCase", "GET", "%4a=%4A", {{"J", "J"}}},
        QueryCase{"EscapedAmpersandInValue", "GET", "q=a%26b&r=1", {{"q", "a&b"}, {"r", "1"}}},
        QueryCase{"EscapedEqualsSplitsName", "GET", "a%3Db=c", {{"a", "b=c"}}},
        QueryCase{"MalformedEscapeByArithmetic", "GET", "x=%zz", {{"x", "S"}}},
        QueryCase{"PercentNearEndKept", "GET", "x=%4&y=%", {{"x", "%4"}, {"y", "%"}}},
        QueryCase{"HighBytesPassThrough", "GET", "t=%B0%A1", {{"t", "\xB0\xA1"}}},
        QueryCase{"LongValue", "GET", kLongQuery.c_str(), {{"big", kLong}, {"n", "1"}}}),
    [](const ::testing::TestParamInfo<QueryCase> &info) { return info.param.label; });

struct BodyCase {
  const char *label;
  const char *length;  // CONTENT_LENGTH, null: unset
  std::string body;
  Pairs expected;
  int next_byte;  // what stdin yields afterwards: bytes past the count stay unread
};

// Cases print as their labels, so test names stay readable and stable.
void PrintTo(const BodyCase &c, std::ostream *os) { *os << c.label; }

class BodyDecoding : public ::testing::TestWithParam<BodyCase> {};

// POST reads the body and ignores QUERY_STRING. The array is freed at the end of the inner block,
// and the next byte of stdin then shows where reading stopped.
TEST_P(BodyDecoding, ReadsCountedBytes) {
  const BodyCase &c = GetParam();
  ScopedEnv method("REQUEST_METHOD", "POST");
  ScopedEnv query("QUERY_STRING", "ignored=1");
  ScopedEnv length("CONTENT_LENGTH", c.length);
  StdinFrom body(c.body);
  {
    Arguments args(kConverterEntries);
    EXPECT_EQ(args.pairs(), c.expected);
  }
  EXPECT_EQ(std::fgetc(stdin), c.next_byte);
}

// 4 + 300 + 4 = 308 bytes, the CONTENT_LENGTH its case gives.
const std::string kLongBody = "big=" + kLong + "&n=1";

// Exactly CONTENT_LENGTH bytes are read, or fewer at end of input. A count of 3 on a=1&b=2 stops
// before '&', and 5 on ab=cdef stops before 'e'. Unlike a query string, a trailing '&' in a body
// adds no empty pair, though '&&' with length 2 gives two. An unset, zero or negative length reads
// nothing, so 'a' is still next.
INSTANTIATE_TEST_SUITE_P(
    Cgi, BodyDecoding,
    ::testing::Values(
        BodyCase{"ExactLength", "7", "a=1&b=2", {{"a", "1"}, {"b", "2"}}, EOF},
        BodyCase{"TrailingAmpersandGivesNoEmptyPair", "4", "a=1&", {{"a", "1"}}, EOF},
        BodyCase{"DecodesLikeQuery", "19", "a+b=%4a%4A&c=x%3Dy", {{"a b", "JJ"}, {"c", "x=y"}}, EOF},
        BodyCase{"ShortCountStopsBetweenPairs", "3", "a=1&b=2", {{"a", "1"}}, '&'},
        BodyCase{"ShortCountStopsInsidePair", "5", "ab=cdef", {{"ab", "cd"}}, 'e'},
        BodyCase{"LongCountEndsAtEndOfInput", "100", "a=1&b", {{"a", "1"}, {"b", ""}}, EOF},
        BodyCase{"LongCountAfterAmpersand", "100", "a=1&", {{"a", "1"}}, EOF},
        BodyCase{"EmptyPieces", "2", "&&", {{"", ""}, {"", ""}}, EOF},
        BodyCase{"NoLength", nullptr, "a=1", {}, 'a'},
        BodyCase{"ZeroLength", "0", "a=1", {}, 'a'},
        BodyCase{"NegativeLength", "-4", "a=1", {}, 'a'},
        BodyCase{"EmptyInput", "5", "", {}, EOF},
        BodyCase{"PieceLongerThanOneBufferStep", "308", kLongBody, {{"big", kLong}, {"n", "1"}}, EOF}),
    [](const ::testing::TestParamInfo<BodyCase> &info) { return info.param.label; });

// Three runs: a GET and a POST with room for two pairs each, then a GET with room for none.
TEST(CgiArguments, KeepsFirstPairsWhenArrayIsFull) {
  const char *request = "a=1&b=2&c=3&d=4";
  Pairs first_two = {{"a", "1"}, {"b", "2"}};
  {
    ScopedEnv method("REQUEST_METHOD", "GET");
    ScopedEnv query("QUERY_STRING", request);
    Arguments args(2);
    EXPECT_EQ(args.pairs(), first_two);
  }
  {
    ScopedEnv method("REQUEST_METHOD", "POST");
    // 15 is the length of the request itself, so the body's &tail stays unread.
    ScopedEnv length("CONTENT_LENGTH", "15");
    StdinFrom body(std::string(request) + "&tail");
    Arguments args(2);
    EXPECT_EQ(args.pairs(), first_two);
    // The pairs that did not fit were still read, up to the byte count.
    EXPECT_EQ(std::fgetc(stdin), '&');
  }
  {
    ScopedEnv method("REQUEST_METHOD", "GET");
    ScopedEnv query("QUERY_STRING", request);
    // With max 0 nothing is stored; Arguments still owns one unused entry.
    Arguments args(0);
    EXPECT_EQ(args.count, 0);
  }
}

// k0 to k99 make 100 pairs; only the first 96 are kept, in order, the last being k95.
TEST(CgiArguments, ConverterArrayHoldsNinetySixPairs) {
  std::string request;
  for (int i = 0; i < 100; ++i) request += (i ? "&k" : "k") + std::to_string(i) + "=v";
  ScopedEnv method("REQUEST_METHOD", "GET");
  ScopedEnv query("QUERY_STRING", request.c_str());
  Arguments args(kConverterEntries);
  ASSERT_EQ(args.count, kConverterEntries);
  EXPECT_STREQ(args.entries[95].name, "k95");
}

// Names and values keep at most 511 decoded bytes, from a query string and
// from a body alike; what follows a cut still counts, so the pairs after a
// huge one are kept.
TEST(CgiArguments, NamesAndValuesAreCut) {
  // 511 bytes is the longest that survives whole; 600-byte names and values come back as their
  // first 511 bytes.
  const std::string n511(511, 'n'), v511(511, 'v'), a511(511, 'A');
  std::string escaped;
  // 600 escapes decode to 600 bytes, so the cut counts decoded bytes, not the 1800 encoded ones.
  for (int i = 0; i < 600; ++i) escaped += "%41";
  struct Case {
    std::string request;
    Pairs expected;
  } cases[] = {
      {std::string(600, 'n') + "=" + std::string(600, 'v') + "&b=2", {{n511, v511}, {"b", "2"}}},
      {"a=" + escaped + "&b", {{"a", a511}, {"b", ""}}},
      {std::string(600, 'n') + "%3Dx+y", {{n511, "x y"}}},
      {n511 + "=" + v511, {{n511, v511}}},
      // A NUL, decoded or not, ends the piece's text as it ends a C string.
      {"a=x%00y=z&%00b=c&d=%4", {{"a", "x"}, {"", ""}, {"d", "%4"}}},
  };
  // Each request is given once as a query string and once as a POST body of its exact length.
  for (const Case &c : cases) {
    {
      ScopedEnv method("REQUEST_METHOD", "GET");
      ScopedEnv query("QUERY_STRING", c.request.c_str());
      Arguments args(kConverterEntries);
      EXPECT_EQ(args.pairs(), c.expected) << c.request.substr(0, 40);
    }
    {
      ScopedEnv method("REQUEST_METHOD", "POST");
      ScopedEnv length("CONTENT_LENGTH", std::to_string(c.request.size()).c_str());
      StdinFrom body(c.request);
      Arguments args(kConverterEntries);
      EXPECT_EQ(args.pairs(), c.expected) << c.request.substr(0, 40);
    }
  }
  // A raw NUL can only come through the body, since an environment value ends at its first NUL.
  // The piece 1\0b keeps 1 and drops b, and c=2 after it still counts.
  ScopedEnv method("REQUEST_METHOD", "POST");
  ScopedEnv length("CONTENT_LENGTH", "9");
  StdinFrom body(std::string("a=1\0b&c=2", 9));
  Arguments args(kConverterEntries);
  EXPECT_EQ(args.pairs(), (Pairs{{"a", "1"}, {"c", "2"}}));
}

// makeword returns the text before the first stop, in memory the test releases with free, and
// moves what follows the stop to the start of line. With no stop, the whole line is the word and
// line becomes empty. line is a writable copy because it is changed in place.
TEST(CgiArguments, MakewordSplitsAtFirstStop) {
  struct Case {
    const char *line, *word, *rest;
  } cases[] = {{"a=b=c", "a", "b=c"}, {"abc", "abc", ""}, {"=x", "", "x"}, {"", "", ""}};
  for (const Case &c : cases) {
    char line[16];
    std::snprintf(line, sizeof line, "%s", c.line);
    char *word = makeword(line, '=');
    EXPECT_STREQ(word, c.word) << c.line;
    EXPECT_STREQ(line, c.rest) << c.line;
    std::free(word);
  }
}

// Two hex digits make one byte, in either case. Digits outside 0-9 and a-f are not checked, so zz
// still gives a byte.
TEST(CgiArguments, X2cDecodesUncheckedDigits) {
  struct Case {
    const char *digits;
    unsigned char byte;
  } cases[] = {{"4a", 'J'}, {"4A", 'J'}, {"20", ' '}, {"ff", 0xFF}, {"00", 0}, {"zz", 'S'}};
  for (const Case &c : cases)
    EXPECT_EQ(static_cast<unsigned char>(x2c(c.digits)), c.byte) << c.digits;
}

// ---------------------------------------------------------------------------
// The style file

// Expected fields by key; every other field must stay empty.
struct StyleCase {
  const char *label;
  std::string text;
  Pairs fields;
};

// Cases print as their labels, so test names stay readable and stable.
void PrintTo(const StyleCase &c, std::ostream *os) { *os << c.label; }

class StyleGrammar : public ::testing::TestWithParam<StyleCase> {};

// Field(i) follows the order of keys below, which is also CheckWord's numbering. Only non-empty
// fields are collected, so a key set to an empty value looks the same as one never set.
TEST_P(StyleGrammar, FillsFields) {
  const StyleCase &c = GetParam();
  TempFile file(c.text);
  CGIStyle style;
  ASSERT_EQ(style.Load(file.path()), 0);
  Pairs got;
  const char *const keys[] = {"DOCUMENT_ROOT", "CGI_PATH", "IMAGE_PATH", "BACKGROUND",
                              "BGCOLOR",       "TEXT",     "LINK",       "VLINK",
                              "ALINK",         "HEADER",   "FOOTER",     "UPLOAD_PATH",
                              "UPLOAD_HEADER", "UPLOAD_FOOTER", "HIDDEN_HTML", "CSP"};
  for (int i = 0; i < 16; ++i)
    if (style.Field(i)[0] != '\0') got.emplace_back(keys[i], style.Field(i));
  EXPECT_EQ(got, c.fields);
}

// 300 bytes, so the style reader's cut at 255 shows.
const std::string kLongValue(300, 'a');

// Keys match without regard to case, and values keep theirs, trimmed at both ends; the rest of the
// line is one value. A key alone on its line takes the whole next line as its value, even if that
// line is another key. A line opening with a section mark or word passes over its rest. A bare
// mark, style word or comment word also passes over the next line, empty or not. A blank after a
// key with nothing else on the line gives an empty value. Values are cut to 255 bytes, and a word
// too long to be a key is skipped with its line.
INSTANTIATE_TEST_SUITE_P(
    Cgi, StyleGrammar,
    ::testing::Values(
        StyleCase{"KeyEqualsValue", "BGCOLOR=#000066\n", {{"BGCOLOR", "#000066"}}},
        StyleCase{"LowerCaseWithBlanks", "   bgcolor  =  #000066   \n", {{"BGCOLOR", "#000066"}}},
        StyleCase{"BlanksAndTabsOnly", "LINK \t #ff0000\n", {{"LINK", "#ff0000"}}},
        StyleCase{"ValueKeepsCase", "text=#E6e8FA\n", {{"TEXT", "#E6e8FA"}}},
        StyleCase{"CrLfLines", "CGI_PATH=/x\r\nTEXT=t\r\n", {{"CGI_PATH", "/x"}, {"TEXT", "t"}}},
        StyleCase{"LastLineWithoutLineFeed", "CGI_PATH=/x\nALINK=red", {{"CGI_PATH", "/x"}, {"ALINK", "red"}}},
        StyleCase{"EmptyValueLeavesEmpty", "FOOTER = \n", {}},
        StyleCase{"EmptyValueKeepsEarlier", "FOOTER = /a\nFOOTER = \n", {{"FOOTER", "/a"}}},
        StyleCase{"LastValueWins", "HEADER=/a\nHEADER=/b\n", {{"HEADER", "/b"}}},
        StyleCase{"KeyAloneTakesNextLine", "DOCUMENT_ROOT\n/home/www\n", {{"DOCUMENT_ROOT", "/home/www"}}},
        StyleCase{"KeyAloneSwallowsNextKey", "DOCUMENT_ROOT\nCGI_PATH = /cgi-bin\n",
                  {{"DOCUMENT_ROOT", "CGI_PATH = /cgi-bin"}}},
        StyleCase{"KeyThenBlankIsEmptyValue", "DOCUMENT_ROOT \n/www\n", {}},
        StyleCase{"OneKeyPerLine", "TEXT=#e6e8fa LINK=#FFFF00\n", {{"TEXT", "#e6e8fa LINK=#FFFF00"}}},
        StyleCase{"ValueCannotStartWithEquals", "IMAGE_PATH == = /img\n", {{"IMAGE_PATH", "/img"}}},
        StyleCase{"EqualsInsideValueKept", "VLINK=a=b\n", {{"VLINK", "a=b"}}},
        StyleCase{"BlanksInsideValueKept", "UPLOAD_PATH = /my dir/up \t\r\n", {{"UPLOAD_PATH", "/my dir/up"}}},
        StyleCase{"SectionLinePassedOver", "[ CGI STYLE ]\nCGI_PATH=/x\n", {{"CGI_PATH", "/x"}}},
        StyleCase{"StyleWordLinePassedOver", "style of the cgi\nCGI_PATH=/x\n", {{"CGI_PATH", "/x"}}},
        StyleCase{"BareSectionMarkSkipsNextLine", "[   \nCGI_PATH=/x\nTEXT=t\n", {{"TEXT", "t"}}},
        StyleCase{"BareStyleWordSkipsNextLine", "STYLE\nCGI_PATH=/x\nTEXT=t\n", {{"TEXT", "t"}}},
        StyleCase{"SkipRunsOverEmptyLine", "[\n\nCGI_PATH = /cgi-bin\nTEXT=t\n", {{"TEXT", "t"}}},
        StyleCase{"GluedSectionIsWordWithValue", "[CGI] STYLE\nCGI_PATH=/x\n", {{"CGI_PATH", "/x"}}},
        StyleCase{"GluedSectionAloneSwallowsNextLine", "[CGI]\nCGI_PATH=/x\n", {}},
        StyleCase{"CommentLine", ";; cgi path\nCGI_PATH=/x\n", {{"CGI_PATH", "/x"}}},
        StyleCase{"CommentWordAloneSwallowsNextLine", ";;\nCGI_PATH=/x\nTEXT=t\n", {{"TEXT", "t"}}},
        StyleCase{"HashedKeyIsNotKey", "#BGCOLOR = #ffffff\n", {}},
        StyleCase{"KeyAtEndOfFile", "TEXT=t\nALINK", {{"TEXT", "t"}}},
        StyleCase{"KeyThenBlanksAtEndOfFile", "TEXT=t\nALINK = ", {{"TEXT", "t"}}},
        StyleCase{"KeyThenEqualsAtEndOfFile", "TEXT=t\nALINK==", {{"TEXT", "t"}}},
        StyleCase{"SectionAtEndOfFile", "TEXT=t\n[   ", {{"TEXT", "t"}}},
        StyleCase{"EmptyFile", "", {}},
        StyleCase{"OnlyWhiteSpace", "\n \t\r\n=\n", {}},
        StyleCase{"LongValueIsCut", "BACKGROUND=" + kLongValue + "\nTEXT=t\n",
                  {{"BACKGROUND", kLongValue.substr(0, 255)}, {"TEXT", "t"}}},
        StyleCase{"LongWordIsSkipped", std::string(300, 'X') + " value\nTEXT=t\n", {{"TEXT", "t"}}},
        // A comment line puts the key and its value across the first read block.
        StyleCase{"PairAcrossReadBlocks", ";; " + std::string(4085, '-') + "\nCGI_PATH = /across\nTEXT=t\n",
                  {{"CGI_PATH", "/across"}, {"TEXT", "t"}}}),
    [](const ::testing::TestParamInfo<StyleCase> &info) { return info.param.label; });

// Each key must land in its own member, not just in the right Field slot.
TEST(CgiStyle, EveryKeyFillsItsMember) {
  // Every key appears once, after a section line, so a slot mix-up between members would show. The
  // CSP value keeps its quotes and semicolons. Indexes outside 0 to 15 give null.
  TempFile file(
      "[ CGI STYLE ]\n"
      "DOCUMENT_ROOT=/d\nCGI_PATH=/c\nIMAGE_PATH=/i\nBACKGROUND=bg.gif\n"
      "BGCOLOR=#1\nTEXT=#2\nLINK=#3\nVLINK=#4\nALINK=#5\nHEADER=/h\n"
      "FOOTER=/f\nUPLOAD_PATH=/u\nUPLOAD_HEADER=/uh\nUPLOAD_FOOTER=/uf\n"
      "HIDDEN_HTML = raw\nCSP = script-src 'self'; object-src 'none'\n");
  CGIStyle s;
  ASSERT_EQ(s.Load(file.path()), 0);
  EXPECT_STREQ(s.DOCUMENT_ROOT, "/d");
  EXPECT_STREQ(s.CGI_PATH, "/c");
  EXPECT_STREQ(s.IMAGE_PATH, "/i");
  EXPECT_STREQ(s.BACKGROUND, "bg.gif");
  EXPECT_STREQ(s.BGCOLOR, "#1");
  EXPECT_STREQ(s.TEXT, "#2");
  EXPECT_STREQ(s.LINK, "#3");
  EXPECT_STREQ(s.VLINK, "#4");
  EXPECT_STREQ(s.ALINK, "#5");
  EXPECT_STREQ(s.HEADER, "/h");
  EXPECT_STREQ(s.FOOTER, "/f");
  EXPECT_STREQ(s.UPLOAD_PATH, "/u");
  EXPECT_STREQ(s.UPLOAD_HEADER, "/uh");
  EXPECT_STREQ(s.UPLOAD_FOOTER, "/uf");
  EXPECT_STREQ(s.HIDDEN_HTML, "raw");
  EXPECT_STREQ(s.CSP, "script-src 'self'; object-src 'none'");
  EXPECT_EQ(s.Field(16), nullptr);
  EXPECT_EQ(s.Field(-1), nullptr);
}

// Load gives -1 when the file cannot be opened and leaves every field as it was; a new record
// starts with empty fields.
TEST(CgiStyle, MissingFileLeavesRecordUntouched) {
  CGIStyle s;
  std::snprintf(s.CGI_PATH, sizeof s.CGI_PATH, "/kept");
  EXPECT_EQ(s.Load((scratch_dir() + "/no-such.sty").c_str()), -1);
  EXPECT_STREQ(s.CGI_PATH, "/kept");
  EXPECT_STREQ(s.DOCUMENT_ROOT, "");
}

// CheckWord returns a key's index in field order (0 to 15), one of the two section kinds, or
// kNotKey. Matching ignores case but must cover the whole word, so BGCOLO, BGCOLORX and the empty
// word all fail.
TEST(CgiStyle, CheckWordClassifiesWithoutCase) {
  struct Case {
    const char *word;
    int kind;
  } cases[] = {{"[", CGIStyle::kSectionMark},  {"STYLE", CGIStyle::kSectionWord},
               {"StYlE", CGIStyle::kSectionWord}, {"document_root", 0},
               {"Cgi_Path", 1},                {"ALINK", 8},
               {"UPLOAD_FOOTER", 13},          {"hidden_html", 14},
               {"Csp", 15},                    {"BGCOLORX", CGIStyle::kNotKey},
               {"BGCOLO", CGIStyle::kNotKey},  {"[x", CGIStyle::kNotKey},
               {"", CGIStyle::kNotKey},        {"STYLES", CGIStyle::kNotKey}};
  for (const Case &c : cases) EXPECT_EQ(CGIStyle::CheckWord(c.word), c.kind) << c.word;
}

// The low-level readers take one byte per read call, so the descriptor
// must stand exactly after what each reader consumed.
TEST(CgiStyle, ReadersConsumeExactlyTheirBytes) {
  // Traced: readchar passes blanks, line ends and '=', and stops after the byte that ends the
  // word, so the first case reads ab and leaves the offset at 6, just after the tab. readitem
  // reads to the end of the line, trims it and consumes the line feed: 9 bytes for its first case.
  // skipafterline returns 13 for the rest of a line and stops after its line feed. When that rest
  // is blank, it also passes over the next line, ending at offset 11.
  enum Reader { kWord, kItem, kLine };
  struct Case {
    Reader reader;
    const char *text;
    int result;
    const char *buf;  // null: buffer content not checked
    off_t offset;
  } cases[] = {
      {kWord, " = ab\tcd", 2, "ab", 6},
      {kWord, "ab", 2, "ab", 2},
      {kWord, " \r\n= ", 0, "", 5},
      {kItem, " = x y \r\nnext", 3, "x y", 9},
      {kItem, " =\nnext", 1, " ", 3},
      {kItem, "  ", 0, "", 2},
      {kItem, "z", 1, "z", 1},
      {kLine, " rest of line\nnext", 13, nullptr, 14},
      {kLine, "  \nskipped\nnext", 9, nullptr, 11},
      {kLine, " \t", 0, nullptr, 2},
  };
  // Where buf is null, only whether the result is zero is compared, not its value.
  for (const Case &c : cases) {
    TempFile file(c.text);
    int fd = open(file.path(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[kStyleFieldSize];
    int result = c.reader == kWord   ? File::readchar(fd, buf)
                 : c.reader == kItem ? File::readitem(fd, buf)
                                     : File::skipafterline(fd, buf);
    EXPECT_EQ(result != 0, c.result != 0) << c.text;
    if (c.buf != nullptr) {
      EXPECT_EQ(result, c.result) << c.text;
      EXPECT_STREQ(buf, c.buf) << c.text;
    }
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.offset) << c.text;
    close(fd);
  }
}

// An unset or empty ZELCGI_STY gives the default path. A path must fit in size together with its
// NUL, or the buffer gets an empty string: /a/b fits in 5, /a/bc does not, and the 15-character
// default needs 16. The '#' fill shows that nothing is written at or past size.
TEST(CgiStyle, StyleFilePathFromEnvironment) {
  struct Case {
    const char *env;
    std::size_t size;
    const char *path;
  } cases[] = {
      {nullptr, 256, "/etc/zelcgi.sty"},
      {"", 256, "/etc/zelcgi.sty"},
      {"/srv/site.sty", 256, "/srv/site.sty"},
      {"/a/b", 5, "/a/b"},
      {"/a/bc", 5, ""},
      {nullptr, 16, "/etc/zelcgi.sty"},
      {nullptr, 15, ""},
  };
  for (const Case &c : cases) {
    ScopedEnv env("ZELCGI_STY", c.env);
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    GetStyleFile(buf, c.size);
    EXPECT_STREQ(buf, c.path) << (c.env ? c.env : "(unset)") << " size " << c.size;
    for (std::size_t i = c.size; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "overflow at " << i;
  }
}

// Each non-empty colour field is written as a blank and KEY=value, in the order BACKGROUND,
// BGCOLOR, TEXT, LINK, VLINK, ALINK, whatever order the fields were set in. With none set, the
// buffer is emptied and its old text is gone.
TEST(CgiStyle, BodyAttributesInFixedOrder) {
  CGIStyle s;
  // Fields that are not colours never show up.
  std::snprintf(s.HEADER, sizeof s.HEADER, "/h");
  char buf[256] = "junk";
  StyleBodyAttributes(s, buf, sizeof buf);
  EXPECT_STREQ(buf, "");

  std::snprintf(s.LINK, sizeof s.LINK, "#ff0000");
  std::snprintf(s.BGCOLOR, sizeof s.BGCOLOR, "#000066");
  StyleBodyAttributes(s, buf, sizeof buf);
  EXPECT_STREQ(buf, " BGCOLOR=#000066 LINK=#ff0000");

  std::snprintf(s.BACKGROUND, sizeof s.BACKGROUND, "bg.gif");
  std::snprintf(s.TEXT, sizeof s.TEXT, "#e6e8fa");
  std::snprintf(s.VLINK, sizeof s.VLINK, "#1");
  std::snprintf(s.ALINK, sizeof s.ALINK, "#2");
  StyleBodyAttributes(s, buf, sizeof buf);
  EXPECT_STREQ(buf, " BACKGROUND=bg.gif BGCOLOR=#000066 TEXT=#e6e8fa LINK=#ff0000 VLINK=#1 ALINK=#2");
}

// Output is cut to size - 1 bytes and ended as snprintf would end it, even in the middle of an
// attribute. Size 17 holds the whole 16-byte BGCOLOR part, 18 adds the blank, and 30 takes all 29
// bytes; size 1 gives an empty string.
TEST(CgiStyle, BodyAttributesCutAtBufferEnd) {
  CGIStyle s;
  std::snprintf(s.BGCOLOR, sizeof s.BGCOLOR, "#000066");
  std::snprintf(s.LINK, sizeof s.LINK, "#ff0000");
  const std::string full = " BGCOLOR=#000066 LINK=#ff0000";
  for (std::size_t size : {1u, 2u, 10u, 17u, 18u, 30u}) {
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    StyleBodyAttributes(s, buf, size);
    EXPECT_EQ(std::string(buf), full.substr(0, size - 1)) << "size " << size;
    for (std::size_t i = size; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "overflow at " << i;
  }
}

// ---------------------------------------------------------------------------
// Template echo and file copy

struct TemplateCase {
  const char *label;
  std::string text;
  const char *path_info;  // null: unset
  std::string expected;
};

// Cases print as their labels, so test names stay readable and stable.
void PrintTo(const TemplateCase &c, std::ostream *os) { *os << c.label; }

class TemplateEcho : public ::testing::TestWithParam<TemplateCase> {};

// write_zel_preamble copies the file to stdout with these rules: %s becomes PATH_INFO with <, >, "
// and & written as entities; %% becomes %; a % before any other byte is dropped and that byte
// kept; a final % is dropped. So %%%s gives % followed by the path. An unset PATH_INFO counts as
// empty.
TEST_P(TemplateEcho, SubstitutesPathInfo) {
  const TemplateCase &c = GetParam();
  TempFile file(c.text);
  ScopedEnv path_info("PATH_INFO", c.path_info);
  StdoutCapture out;
  write_zel_preamble(file.path());
  EXPECT_EQ(out.Take(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cgi, TemplateEcho,
    ::testing::Values(
        TemplateCase{"LinkWithPath", "<a href=\"/cgi-bin/nph-jdx2html%s\">", "/docs/a.jdx",
                     "<a href=\"/cgi-bin/nph-jdx2html/docs/a.jdx\">"},
        TemplateCase{"PathTwice", "%s|%s", "/p", "/p|/p"},
        TemplateCase{"DoublePercent", "100%%", "/p", "100%"},
        TemplateCase{"DoublePercentThenS", "%%s", "/p", "%s"},
        TemplateCase{"ThreePercentsThenS", "%%%s", "/p", "%/p"},
        TemplateCase{"OtherLetterDropsPercent", "%d", "/p", "d"},
        TemplateCase{"UpperCaseSNotReplaced", "%S", "/p", "S"},
        TemplateCase{"PlainS", "s%ss", "/p", "s/ps"},
        TemplateCase{"TrailingPercentDropped", "end%", "/p", "end"},
        TemplateCase{"NoPercentUnchanged", "<hr>\r\nplain text\n", "/p", "<hr>\r\nplain text\n"},
        TemplateCase{"HighBytesUnchanged", "\xB0\xA1%s\xC7\xD1", "/p", "\xB0\xA1/p\xC7\xD1"},
        TemplateCase{"PathInfoUnset", "[%s]", nullptr, "[]"},
        TemplateCase{"MarkupInPathIsText", "<a href=\"%s\">%s</a>", "/d/<b>\"x&y\".jdx",
                     "<a href=\"/d/&lt;b&gt;&quot;x&amp;y&quot;.jdx\">/d/&lt;b&gt;&quot;x&amp;y&quot;.jdx</a>"},
        TemplateCase{"EmptyFile", "", "/p", ""}),
    [](const ::testing::TestParamInfo<TemplateCase> &info) { return info.param.label; });

// Every byte value from 0 to 255, repeated, so NULs and high bytes are in the copy.
std::string every_byte_value(std::size_t repeat) {
  std::string bytes;
  for (std::size_t r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Empty, 256 and 10240 bytes; catfile must copy each byte unchanged.
TEST(CgiEcho, CatfileCopiesEveryByte) {
  for (const std::string &bytes : {std::string(), every_byte_value(1), every_byte_value(40)}) {
    TempFile file(bytes);
    StdoutCapture out;
    catfile(file.path());
    EXPECT_EQ(out.Take(), bytes) << bytes.size() << " bytes";
  }
}

// Neither writer puts anything on stdout for a missing file, not even an error line.
TEST(CgiEcho, MissingFilesWriteNothing) {
  std::string missing = scratch_dir() + "/no-such-file";
  StdoutCapture out;
  catfile(missing.c_str());
  write_zel_preamble(missing.c_str());
  EXPECT_EQ(out.Take(), "");
}

// The page around the echoed file goes through stdio stdout: the echo must
// land between what was written before and after it.
TEST(CgiEcho, KeepsPlaceInStdoutStream) {
  // Take flushes stdio before reading, so the expected order holds only if both writers keep their
  // output in step with stdout's buffer.
  TempFile file("mid%s");
  ScopedEnv path_info("PATH_INFO", "/x");
  StdoutCapture out;
  std::fputs("<body>", stdout);
  write_zel_preamble(file.path());
  std::fputs("|", stdout);
  catfile(file.path());
  std::fputs("</body>", stdout);
  EXPECT_EQ(out.Take(), "<body>mid/x|mid%s</body>");
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths inside the document tree

TEST(CgiTreePath, NormalisesLexically) {
  // Lexical only: '.' and repeated slashes go, and '..' removes the previous component. '..' at
  // the root stays '/', and a relative path keeps any '..' it cannot remove. A trailing slash is
  // dropped, and an empty path stays empty.
  struct Case {
    const char *path, *normal;
  } cases[] = {{"/a/./b//c/", "/a/b/c"}, {"/a/../../b", "/b"}, {"/..", "/"},     {"//", "/"},
               {"a/../../b", "../b"},      {"./a/.", "a"},       {"/a/b/..", "/a"}, {"", ""}};
  for (const Case &c : cases) EXPECT_EQ(RvNormalisePath(c.path), c.normal) << c.path;
}

TEST(CgiTreePath, InsideOnlyOnAComponentBoundary) {
  struct Case {
    const char *path, *root;
    bool inside;
  } cases[] = {
      {"/www/a.jdx", "/www", true},          {"/www", "/www/", true},
      {"/www//docs/./a", "/www/.", true},     {"/www/a/../../www/b", "/www", true},
      {"/www/a", "/www/a/..", true},         {"/etc/passwd", "/", true},
      {"/www2/a.jdx", "/www", false},        {"/www/../etc/passwd", "/www", false},
      {"/www/a/../..", "/www", false},       {"/cgi-bin/nph-viewfile", "/www", false},
      {"www/a", "/www", false},              {"/www/a", "www", false},
      {"/www/a", "", false},                 {"", "/www", false},
      {nullptr, "/www", false},              {"/www/a", nullptr, false},
  };
  for (const Case &c : cases) {
    const char *path = c.path != nullptr ? c.path : "(null)";
    EXPECT_EQ(RvPathInside(c.path, c.root), c.inside) << path << " in " << (c.root != nullptr ? c.root : "(null)");
    EXPECT_EQ(RvPathInTree(c.path, c.root), c.inside ? c.path : nullptr) << path;
  }
}

// What the server protects (".htpasswd", ".git/") is refused below the
// root, after normalisation; a root inside a dot folder is fine.
TEST(CgiTreePath, DotComponentsBelowTheRootAreRefused) {
  // After normalisation, any component below the root that starts with '.' is refused. /www/. and
  // /www/.x/.. normalise to /www and pass, and a.b and c..d do not start with a dot.
  struct Case {
    const char *path, *root;
    bool refused;
  } cases[] = {
      {"/www/docs/.htpasswd", "/www", true},   {"/www/.git/config", "/www", true},
      {"/www/a/../.env", "/www", true},         {"/www/docs/./.htaccess", "/www/", true},
      {"/www/.", "/www", false},                {"/www/a/.././b.jdx", "/www", false},
      {"/home/.site/www/a.jdx", "/home/.site/www", false},
      {"/www/a.b/c..d", "/www", false},         {"/www/.x/..", "/www", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(RvHasDotComponent(c.path, c.root), c.refused) << c.path;
    EXPECT_EQ(RvPathInTree(c.path, c.root), c.refused ? nullptr : c.path) << c.path;
  }
}

// The system climbs ".." from where a link leads: a ".." right after a link
// in the tree is refused, whatever the lexical reading says.
TEST(CgiTreePath, DotDotAfterALinkIsRefused) {
  // rm -rf first clears a tree left by an earlier run. here links back to the tree itself and out
  // links to /tmp outside it. A '..' after here or out is refused even though here's target lies
  // inside. sub is a real folder and missing does not exist, so a '..' after either is read
  // lexically.
  const std::string tree = scratch_dir() + "/linktree";
  ASSERT_EQ(std::system(("rm -rf '" + tree + "'").c_str()), 0);
  ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink(".", (tree + "/here").c_str()), 0);
  ASSERT_EQ(symlink("/tmp", (tree + "/out").c_str()), 0);
  const struct {
    std::string path;
    bool inside;
  } cases[] = {
      {tree + "/here/here/here/../../../etc/hostname", false},
      {tree + "/out/../etc", false},
      {tree + "/out//../etc", false},
      {tree + "/sub/../a.jdx", true},
      {tree + "/here/a.jdx", true},
      {tree + "/missing/../a.jdx", true},
  };
  for (const auto &c : cases) EXPECT_EQ(RvPathInside(c.path.c_str(), tree.c_str()), c.inside) << c.path;
  EXPECT_EQ(std::system(("rm -rf '" + tree + "'").c_str()), 0);
}

// A document root too long for its field is dropped, not cut: cut, it would
// name a parent or a shorter-named folder and widen the tree.
TEST(CgiStyle, DocumentRootTooLongIsDropped) {
  // Lengths include the leading slash. 254 is kept whole; 255 and longer leave DOCUMENT_ROOT
  // empty, while CGI_PATH from the same file keeps its first 255 bytes.
  const struct {
    std::size_t length;
    bool kept;
  } cases[] = {{254, true}, {255, false}, {300, false}};
  for (const auto &c : cases) {
    const std::string root = "/" + std::string(c.length - 1, 'd');
    TempFile file("DOCUMENT_ROOT = " + root + "\nCGI_PATH = " + root + "\n");
    CGIStyle style;
    ASSERT_EQ(style.Load(file.path()), 0);
    EXPECT_EQ(std::string(style.DOCUMENT_ROOT), c.kept ? root : "") << c.length;
    EXPECT_EQ(std::strlen(style.CGI_PATH), std::min<std::size_t>(c.length, 255)) << c.length;  // others are cut
  }
}

// The policy line of every answer and the META of every exported page: the
// style file's CSP when it is usable, else the default.
TEST(CgiCsp, PolicyFromTheStyleFileOrTheDefault) {
  // Each value is copied into the global Style record. An empty value, or one holding a CR, falls
  // back to the default on both lines. Otherwise the header line carries the value as it is, and
  // the META line escapes ", <, > and &.
  const std::string fallback = kDefaultContentSecurityPolicy;
  const struct {
    const char *value;
    std::string header;
    std::string meta;
  } cases[] = {
      {"", fallback, fallback},
      {"script-src 'self'", "script-src 'self'", "script-src 'self'"},
      {"script-src 'self'\rSet-Cookie: x", fallback, fallback},
      {"default-src \"x\" <y>&", "default-src \"x\" <y>&", "default-src &quot;x&quot; &lt;y&gt;&amp;"},
  };
  for (const auto &c : cases) {
    std::snprintf(Style.CSP, sizeof Style.CSP, "%s", c.value);
    char *text = nullptr;
    std::size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    write_csp_header(out);
    write_csp_meta(out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), "Content-Security-Policy: " + c.header +
                                           "\n<META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"" + c.meta +
                                           "\">\n")
        << c.value;
    std::free(text);
  }
  // Style is shared by every test; emptying CSP puts the default back for the header tests below.
  Style.CSP[0] = '\0';

}

namespace {

// What f writes to a stream (to_stderr: to file descriptor 2).
template <typename F>
std::string captured(F f, bool to_stderr = false) {
  // For stderr, fd 2 is pointed at the temporary file while f runs and put back afterwards; f is
  // handed the same file either way. The output is flushed, then read back from the start.
  FILE *file = tmpfile();
  int saved = -1;
  if (to_stderr) {
    fflush(stderr);
    saved = dup(2);
    dup2(fileno(file), 2);
  }
  f(file);
  fflush(file);
  if (to_stderr) {
    dup2(saved, 2);
    close(saved);
  }
  std::string text;
  rewind(file);
  for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
  fclose(file);
  return text;
}

}  // namespace

// Statuses 200 and 404 carry their reason words. With false as the fourth argument, the 200 line
// has no reason word. Each charset constant gives the type line shown.
TEST(CgiHttpHeader, StatusAndTypeLines) {
  // Every answer carries the policy line (here the default) before the empty line.
  const std::string policy = std::string("Content-Security-Policy: ") + kDefaultContentSecurityPolicy + "\n";
  EXPECT_EQ(captured([](FILE *f) { write_http_header(f, 200, kHtmlEucKr); }),
            "HTTP/1.0 200 OK\nContent-type: text/html; charset=EUC-KR\n" + policy + "\n");
  EXPECT_EQ(captured([](FILE *f) { write_http_header(f, 200, "image/gif", false); }),
            "HTTP/1.0 200\nContent-type: image/gif\n" + policy + "\n");
  EXPECT_EQ(captured([](FILE *f) { write_http_header(f, 404, kHtmlUtf8); }),
            "HTTP/1.0 404 Not Found\nContent-type: text/html; charset=UTF-8\n" + policy + "\n");
}

// A request cannot forge log lines: the path's control bytes, backslashes
// and bytes above 126 are escaped, and a path too long is cut, the line
// still ended.
TEST(CgiHttpHeader, LogLineIsOneEscapedLine) {
  // Traced: line feed, backslash and 0xC7 become \x0A, \x5C and \xC7, and a null path prints (no
  // path). 5000 escaped line feeds would need 20000 bytes, so the line is cut to 2048 bytes,
  // counting its single final line feed.
  EXPECT_EQ(captured([](FILE *) { log_request_problem("nph-x", "/a\nb\\c\xC7", "not found"); }, true),
            "nph-x: /a\\x0Ab\\x5Cc\\xC7: not found\n");
  EXPECT_EQ(captured([](FILE *) { log_request_problem("nph-x", nullptr, "not found"); }, true),
            "nph-x: (no path): not found\n");
  const std::string line = captured([](FILE *) { log_request_problem("nph-x", std::string(5000, '\n').c_str(), "x"); },
                                    true);
  EXPECT_EQ(line.size(), 2048u);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(line.back(), '\n');
}
