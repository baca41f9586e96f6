/*
 * Checks the three link encoders against a table of inputs and exact outputs: each returns the
 * output length, leaves an empty string rather than a cut one when the buffer is one byte short,
 * and refuses a null buffer; a last test checks that RvHrefSize and RvLinkTextSize leave room for
 * the worst case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lister/link_text.h"

namespace {

using Encoder = int (*)(const char *, char *, std::size_t);

struct EncodeCase {
  const char *name;
  Encoder encode;
  const char *in;
  const char *out;
};

// Paths keep "/" and unreserved characters, queries also keep "&", "=", ";" and "%", and percent
// escapes use upper-case hex; link text escapes <, >, & and " but leaves ' and % alone.
const EncodeCase kCases[] = {
    {"path_plain", RvEncodeUrlPath, "/docs/a.jdx", "/docs/a.jdx"},
    {"path_unreserved", RvEncodeUrlPath, "/A-z_0.9~/", "/A-z_0.9~/"},
    {"path_blank_and_percent", RvEncodeUrlPath, "/my docs/100%", "/my%20docs/100%25"},
    {"path_query_and_fragment_marks", RvEncodeUrlPath, "a?b#c&d=e+f", "a%3Fb%23c%26d%3De%2Bf"},
    {"path_markup", RvEncodeUrlPath, "<\"'>", "%3C%22%27%3E"},
    {"path_korean_upper_hex", RvEncodeUrlPath, "\xC7\xD1\x7F\x01", "%C7%D1%7F%01"},
    {"path_empty", RvEncodeUrlPath, "", ""},
    {"query_kept", RvEncodeQueryString, "mode=para&x=%41;y", "mode=para&x=%41;y"},
    {"query_attribute_breakers", RvEncodeQueryString, "a b\"<>'`\t", "a%20b%22%3C%3E%27%60%09"},
    {"query_high_bytes", RvEncodeQueryString, "\x7F\xC7\xD1", "%7F%C7%D1"},
    {"text_markup", RvEscapeLinkText, "a<b>&\"c'%", "a&lt;b&gt;&amp;&quot;c'%"},
    {"text_korean", RvEscapeLinkText, "\xC7\xD1 \xB1\xDB", "\xC7\xD1 \xB1\xDB"},
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, EncodesAndReportsLength) {
  const EncodeCase &c = GetParam();
  char out[256];
  EXPECT_EQ(c.encode(c.in, out, sizeof out), static_cast<int>(strlen(c.out)));
  EXPECT_STREQ(out, c.out);
}

// The exact room fits; one byte less refuses whole, leaving an empty text
// rather than a cut one, and no room at all is refused without a write.
TEST_P(EncodeTest, RefusesWhatDoesNotFit) {
  const EncodeCase &c = GetParam();
  // exact counts the terminating NUL, so exact - 1 is the output length.
  std::size_t exact = strlen(c.out) + 1;
  std::string out(exact, 'x');
  EXPECT_EQ(c.encode(c.in, &out[0], exact), static_cast<int>(exact - 1));
  if (exact > 1) {
    out.assign(exact, 'x');
    EXPECT_EQ(c.encode(c.in, &out[0], exact - 1), -1);
    EXPECT_EQ(out[0], '\0');
  }
  EXPECT_EQ(c.encode(c.in, nullptr, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(LinkText, EncodeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EncodeCase> &info) { return std::string(info.param.name); });

// A double quote is the costliest byte: 3 bytes as %22 and 6 as &quot;, so 255 of them need 765
// and 1530.
TEST(LinkTextSize, WorstCaseRoomIsEnough) {
  const std::string name(255, '"');
  char href[RvHrefSize(255)];
  char text[RvLinkTextSize(255)];
  EXPECT_EQ(RvEncodeUrlPath(name.c_str(), href, sizeof href), 3 * 255);
  EXPECT_EQ(RvEscapeLinkText(name.c_str(), text, sizeof text), 6 * 255);
}

}  // namespace
