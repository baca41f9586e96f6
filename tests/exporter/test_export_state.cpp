// The state file is read as outside input: which records are taken.
#include <gtest/gtest.h>

#include <string>

#include "exporter/export_state.h"

namespace {

// One candidate output path and whether RvPlainRelativePath must accept it; the same flag decides
// whether a state record holding that path is kept or refused.
struct PathCase {
  std::string path;
  bool plain;
};

TEST(ExportState, OnlyPlainPathsInsideOutAreTaken) {
  const PathCase cases[] = {
      {"index.html", true},
      {"jdxdoc/welcome.jdx.html", true},
      {"a b/%41..b/..c", true},
      {"", false},
      {"/etc/passwd", false},
      {"..", false},
      {"../victim", false},
      {"jdxdoc/../../victim", false},
      {"jdxdoc/..", false},
      {"./index.html", false},
      {"a//b", false},
      {"a/", false},
      {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},
      {std::string("a\0b", 3), false},
  };
  for (const PathCase &c : cases) {
    EXPECT_EQ(RvPlainRelativePath(c.path), c.plain) << c.path;
    // Builds one record whose other fields stay fixed (a 16-digit field, 1 and the key key.html),
    // so only the escaped path differs from case to case.
    const std::string line = std::string("0000000000000001\t1\tkey.html\t") + RvEscapeField(c.path) + "\n";
    std::size_t refused = 0;
    // Each parse sees the header line and this one record, so a refused path leaves the map empty
    // and adds exactly one to refused.
    const RvExportState state = RvParseExportState(std::string(kExportStateHeader) + "\n" + line, &refused);
    EXPECT_EQ(state.size(), c.plain ? 1u : 0u) << c.path;
    EXPECT_EQ(refused, c.plain ? 0u : 1u) << c.path;
  }
}

TEST(ExportState, EscapedBytesCannotHideAClimb) {
  std::size_t refused = 0;
  const std::string data = std::string(kExportStateHeader) +
                           "\n0\t1\tgone.html\t%2E%2E/victim\n0\t1\t..%2Fvictim\n0\t1\tok.html\ta%0Ab\n";
  // The first two records spell a climb only through %2E or %2F escapes; the third escapes a
  // newline, which is no climb and stays part of an accepted path.
  const RvExportState state = RvParseExportState(data, &refused);
  EXPECT_EQ(refused, 2u);  // checked once unescaped
  ASSERT_EQ(state.count("ok.html"), 1u);
  EXPECT_EQ(state.at("ok.html").outputs[0], "a\nb");
}

TEST(ExportState, AnotherFirstLineIsNoState) {
  std::size_t refused = 0;
  // A first line other than kExportStateHeader makes the whole input an empty state, even when a
  // well-formed record follows it.
  EXPECT_TRUE(RvParseExportState("jdx-export state 0\n0\t1\tindex.html\tindex.html\n", &refused).empty());
}

}  // namespace
