// The markup filter against tables of hostile and safe markup, each row an
// input and the exact bytes written back; and every row again fed in two
// pieces split at each position, and byte by byte, which must not change
// what comes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markup/markup_filter.h"

namespace {

// One table row: a name shown on failure, the input, and the exact output expected.
struct Row {
  const char *name;
  std::string in;
  std::string out;
};

// Feeds the whole input at once, then Finish flushes or drops what is still open.
std::string filter_whole(const std::string &in) {
  MarkupFilter f;
  std::string out;
  f.Feed(in.data(), in.size(), &out);
  f.Finish(&out);
  return out;
}

// Same as filter_whole but in two Feed calls split at byte at; at 0 the first call is empty.
std::string filter_split(const std::string &in, std::size_t at) {
  MarkupFilter f;
  std::string out;
  f.Feed(in.data(), at, &out);
  f.Feed(in.data() + at, in.size() - at, &out);
  f.Finish(&out);
  return out;
}

std::string filter_bytewise(const std::string &in) {
  MarkupFilter f;
  std::string out;
  for (char c : in) f.Feed(&c, 1, &out);
  f.Finish(&out);
  return out;
}

// Runs each row three ways; an ASSERT in the split loop ends the whole check on its first failure,
// so one bad split is reported once rather than for every position.
void check(const std::vector<Row> &rows) {
  for (const Row &r : rows) {
    EXPECT_EQ(filter_whole(r.in), r.out) << r.name;
    for (std::size_t at = 0; at <= r.in.size(); ++at)
      ASSERT_EQ(filter_split(r.in, at), r.out) << r.name << ", split at " << at;
    EXPECT_EQ(filter_bytewise(r.in), r.out) << r.name << ", byte by byte";
  }
}

const std::vector<Row> kHostile = {
    {"script element", "<script>alert(1)</script>", ""},
    {"script in mixed case", "<ScRiPt src=//x>alert(1)</sCrIpT >", ""},
    {"script nested in its own name", "<scr<script>ipt>alert(1)</script>", "ipt&gt;alert(1)"},
    {"script name split by a tag", "<scr<script>ipt>", "ipt&gt;"},
    {"doubled angle brackets", "<<script>>alert(1)<</script>", "&lt;"},
    {"event handler on a picture", "<img src=x onerror=alert(1)>", "<img src=\"x\">"},
    {"event handler in upper case", "<IMG SRC=\"x\" ONERROR=\"alert(1)\">", "<img src=\"x\">"},
    {"svg with onload", "<svg onload=alert(1)>", ""},
    {"svg with slash before onload", "<svg/onload=alert(1)>", ""},
    {"tabs between attributes", "<img\tsrc=x\tonerror=alert(1)>", "<img src=\"x\">"},
    {"line break inside an attribute name", "<img src=x o\nnerror=alert(1)>", "<img src=\"x\">"},
    {"slashes between attributes", "<img/src=x/onerror=alert(1)>", "<img src=\"x/onerror=alert(1)\">"},
    {"handler on formatting", "<font color=red onmouseover=alert(1)>x</font>", "<font color=\"red\">x</font>"},
    {"javascript link", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
    {"javascript in mixed case", "<a href=\"JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
    {"javascript unquoted", "<a href=javascript:alert(1)>x</a>", "<a>x</a>"},
    {"javascript single-quoted", "<a href='javascript:alert(1)'>x</a>", "<a>x</a>"},
    {"decimal reference in the scheme", "<a href=\"&#106;avascript:alert(1)\">x</a>", "<a>x</a>"},
    {"hexadecimal references and colon", "<a href=\"&#x6A;&#x61;vascript&#58;alert(1)\">x</a>", "<a>x</a>"},
    {"zero-padded reference without ;", "<a href=\"&#0000106avascript:alert(1)\">x</a>", "<a>x</a>"},
    {"named colon", "<a href=\"javascript&colon;alert(1)\">x</a>", "<a>x</a>"},
    {"tab reference inside the scheme", "<a href=\"jav&#x09;ascript:alert(1)\">x</a>", "<a>x</a>"},
    {"named tab inside the scheme", "<a href=\"jav&Tab;ascript:alert(1)\">x</a>", "<a>x</a>"},
    {"line break inside the scheme", "<a href=\"java\nscript:alert(1)\">x</a>", "<a>x</a>"},
    {"controls and blanks before the scheme", "<a href=\" \x01javascript:alert(1)\">x</a>", "<a>x</a>"},
    {"vbscript", "<img src=\"vbscript:msgbox(1)\">", "<img>"},
    {"data picture", "<img src=\"data:image/svg+xml;base64,PHN2Zz4=\">", "<img>"},
    {"data through a reference", "<img src=&#100;ata:text/html,x>", "<img>"},
    {"javascript table background", "<table background=\"javascript:alert(1)\">", "<table>"},
    {"value holding >", "<img src=\"x>\" onerror=alert(1)>", "<img src=\"x&gt;\">"},
    {"value breaking out of its quotes", "<a title='\"><script>alert(1)</script>'>x</a>",
     "<a title=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">x</a>"},
    {"second href of the same name", "<a href=\"http://ok/\" href=\"javascript:alert(1)\">x</a>",
     "<a href=\"http://ok/\">x</a>"},
    {"first href bad, second good", "<a href=\"javascript:alert(1)\" href=\"http://ok/\">x</a>", "<a>x</a>"},
    {"comment closed early", "<!-- --><script>alert(1)</script> -->", " --&gt;"},
    {"abrupt empty comment", "<!--><script>alert(1)</script>-->", "--&gt;"},
    {"comment closed by --!>", "<!-- x --!><img src=x onerror=alert(1)>", "<img src=\"x\">"},
    {"script inside a comment", "<!-- <script>alert(1)</script> -->", ""},
    {"processing instruction", "<?php alert(1) ?>x", "x"},
    {"declaration", "<!DOCTYPE html>x", "x"},
    {"bogus end tag", "</ script>x", "x"},
    {"iframe and its content", "<iframe srcdoc=\"<script>alert(1)</script>\"></iframe>after", "after"},
    {"object", "<object data=\"x.swf\"><param name=a value=b></object>", ""},
    {"embed", "<embed src=\"x.swf\">", ""},
    {"form", "<form action=\"http://x/\"><input name=a><button>go</button></form>", "go"},
    {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0;url=http://evil/\">", ""},
    {"base", "<base href=\"http://evil/\">", ""},
    {"link to a style sheet", "<link rel=stylesheet href=x.css>", ""},
    {"style element", "<style>body{background:url(javascript:alert(1))}</style>", ""},
    {"style, class and id attributes", "<b style=\"x\" class=\"y\" id=\"z\">t</b>", "<b>t</b>"},
    {"target and rel", "<a href=\"http://x/\" target=_blank rel=opener>x</a>", "<a href=\"http://x/\">x</a>"},
    {"noscript closing inside a value", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">",
     "<img src=\"x\">\"&gt;"},
    {"style inside foreign content", "<math><mi><mglyph><style><img src=x onerror=alert(1)>", ""},
    {"plaintext", "<plaintext><script>alert(1)", ""},
    {"title", "<title>other</title>", ""},
    {"tag open at the end", "x<a href=\"http://x/", "x"},
    {"lone < at the end", "x <", "x &lt;"},
    {"lone </ at the end", "x </", "x &lt;/"},
    {"NUL in a tag name", std::string("<scr\0ipt>x", 10), "x"},
    {"encoding switches in text and values", "a\x1b$)Cb\x0e\"c\x0f" "d<a title=\"x\x1b(B\">y</a>",
     "a$)Cb\"cd<a title=\"x(B\">y</a>"},
};

// Markup already in the filter's own form must come out byte for byte, EUC-KR bytes and references
// included.
const std::vector<Row> kSafe = {
    {"bold", "<b>bold</b>", "<b>bold</b>"},
    {"italic and underline", "<i>x</i><u>y</u>", "<i>x</i><u>y</u>"},
    {"link with a query", "<a href=\"http://example.com/a?b=1&amp;c=2\">link</a>",
     "<a href=\"http://example.com/a?b=1&amp;c=2\">link</a>"},
    {"relative link", "<a href=\"other.html#part\">x</a>", "<a href=\"other.html#part\">x</a>"},
    {"link to another host", "<a href=\"//example.com/\">x</a>", "<a href=\"//example.com/\">x</a>"},
    {"https and mailto", "<a href=\"https://x/\">s</a><a href=\"mailto:a@example.com\">m</a>",
     "<a href=\"https://x/\">s</a><a href=\"mailto:a@example.com\">m</a>"},
    {"bookmark", "<a name=\"top\"></a>", "<a name=\"top\"></a>"},
    {"picture", "<img src=\"pic.gif\" alt=\"p\" width=\"10\" height=\"20\" border=\"0\">",
     "<img src=\"pic.gif\" alt=\"p\" width=\"10\" height=\"20\" border=\"0\">"},
    {"table", "<table border=\"1\" cellpadding=\"2\"><tr><td colspan=\"2\" bgcolor=\"#ffffff\">c</td></tr></table>",
     "<table border=\"1\" cellpadding=\"2\"><tr><td colspan=\"2\" bgcolor=\"#ffffff\">c</td></tr></table>"},
    {"font", "<font size=\"+1\" color=\"#ff0000\" face=\"Gulim\">x</font>",
     "<font size=\"+1\" color=\"#ff0000\" face=\"Gulim\">x</font>"},
    {"lists", "<ul><li>a<li>b</ul><ol start=\"3\"><li>c</ol>", "<ul><li>a<li>b</ul><ol start=\"3\"><li>c</ol>"},
    {"blocks", "<br><hr noshade size=\"2\"><p align=\"center\">x</p><center>c</center><pre>p</pre>",
     "<br><hr noshade size=\"2\"><p align=\"center\">x</p><center>c</center><pre>p</pre>"},
    {"Korean text in EUC-KR", "\xB1\xB9\xBE\xEE <b>\xC7\xD1</b>", "\xB1\xB9\xBE\xEE <b>\xC7\xD1</b>"},
    {"Korean in an attribute", "<img alt=\"\xC7\xD1\" src=\"\xC7\xD1.gif\">", "<img alt=\"\xC7\xD1\" src=\"\xC7\xD1.gif\">"},
    {"character references in text", "&nbsp;&#44608;&#xAC00;&lt;", "&nbsp;&#44608;&#xAC00;&lt;"},
    {"line breaks between tags", "<table>\n<tr>\n<td>a</td>\n</tr>\n</table>\n",
     "<table>\n<tr>\n<td>a</td>\n</tr>\n</table>\n"},
};

// Only what was parsed is written: case, quoting and references may change.
const std::vector<Row> kRewritten = {
    {"upper case", "<B>x</B>", "<b>x</b>"},
    {"unquoted value", "<A HREF=a.html>x</A>", "<a href=\"a.html\">x</a>"},
    {"single-quoted value", "<font color='red'>x</font>", "<font color=\"red\">x</font>"},
    {"self-closing slash", "<br/><hr />", "<br><hr>"},
    {"end tag of a void element", "x</br></img>", "x"},
    {"reference in a URL decoded", "<a href=\"http&#58;//x/\">x</a>", "<a href=\"http://x/\">x</a>"},
    {"unknown reference kept literal", "<a title=\"&bogus;\">x</a>", "<a title=\"&amp;bogus;\">x</a>"},
    {"reference beyond ASCII", "<a title=\"&#xAC00;&nbsp;\">x</a>", "<a title=\"&#44032;&#160;\">x</a>"},
    {"bare markup characters in text", "a < b & c > d", "a &lt; b &amp; c &gt; d"},
    {"ampersand before a name at the end", "AT&T", "AT&amp;T"},
    {"numeric reference without ;", "&#60 x", "&#60; x"},
    {"unknown tag around text", "<blink><marquee>x</marquee></blink>", "x"},
    {"attributes of end tags", "<b>x</b onclick=alert(1)>", "<b>x</b>"},
};

TEST(MarkupFilter, DropsHostileMarkup) { check(kHostile); }
TEST(MarkupFilter, PassesSafeMarkupUnchanged) { check(kSafe); }
TEST(MarkupFilter, RewritesWhatItKeeps) { check(kRewritten); }

// Hidden comments are one stream: a table opened in one and closed in a
// later one, and a tag split between two.
TEST(MarkupFilter, StateRunsOnFromOnePieceToTheNext) {
  // The pieces end inside a tag and inside an attribute name, so "on" and "error" join into one
  // handler that is dropped.
  MarkupFilter f;
  std::string out;
  for (const char *piece : {"<table border=1><tr><td>", "cell", "</td></tr></table>", "<img src=x on", "error=alert(1)>"})
    f.Feed(piece, std::char_traits<char>::length(piece), &out);
  f.Finish(&out);
  EXPECT_EQ(out, "<table border=\"1\"><tr><td>cell</td></tr></table><img src=\"x\">");
}

// Finish drops the half-written tag and starts the next Feed in text, so the closing quote and ">"
// of the second piece are written as escaped text.
TEST(MarkupFilter, FinishForgetsTheOpenTag) {
  MarkupFilter f;
  std::string out;
  const std::string open = "<a href=\"x";
  f.Feed(open.data(), open.size(), &out);
  f.Finish(&out);
  const std::string next = "\">y";
  f.Feed(next.data(), next.size(), &out);
  f.Finish(&out);
  EXPECT_EQ(out, "\"&gt;y");
}

TEST(MarkupFilter, CapsDropWhatGoesPastThem) {
  // A value longer than kMaxValue drops its attribute rather than being cut, one of exactly
  // kMaxValue is kept, attributes after the first kMaxAttributes are dropped though the x ones are
  // unknown, and a name longer than kMaxName drops the tag or attribute; a 40-letter reference is
  // not recognized, so its ampersand is escaped.
  const std::string long_value(MarkupFilter::kMaxValue + 1, 'a');
  std::string many;
  for (std::size_t i = 0; i < MarkupFilter::kMaxAttributes; ++i) many += " x" + std::to_string(i);
  check({
      {"overlong value", "<a title=\"" + long_value + "\" name=n>x</a>", "<a name=\"n\">x</a>"},
      {"value at the cap", "<a title=\"" + long_value.substr(1) + "\">", "<a title=\"" + long_value.substr(1) + "\">"},
      {"attributes past the cap", "<a" + many + " name=n>x</a>", "<a>x</a>"},
      {"overlong tag name", "<" + std::string(MarkupFilter::kMaxName + 1, 'b') + ">x", "x"},
      {"overlong attribute name", "<a " + std::string(MarkupFilter::kMaxName, 'x') + "name=n>x</a>", "<a>x</a>"},
      {"overlong character reference", "&" + std::string(40, 'a') + ";", "&amp;" + std::string(40, 'a') + ";"},
  });
}

// IsSafeUrl allows empty and relative URLs, including a colon after a slash, and only the http,
// https and mailto schemes in any case; blanks around are trimmed, controls, tabs and line breaks
// are removed before the check, and a high byte in the scheme or an unknown scheme such as "page:"
// is refused.
TEST(MarkupFilter, UrlsByScheme) {
  struct Case {
    const char *url;
    bool safe;
  } cases[] = {
      {"", true},
      {"page.html", true},
      {"/jdxdoc/a.jdx.html#x", true},
      {"?q=1", true},
      {"a/b:c", true},
      {"http://x/", true},
      {"HTTPS://x/", true},
      {"mailto:a@b", true},
      {"  http://x/  ", true},
      {"javascript:alert(1)", false},
      {" \x01\x1f javascript:x", false},
      {"java\tscr\nipt:x", false},
      {"data:text/html,x", false},
      {"vbscript:x", false},
      {"file:///etc/passwd", false},
      {"ftp://x/", false},
      {"java\xFFscript:x", false},
      {"page:1", false},
  };
  for (const Case &c : cases) EXPECT_EQ(IsSafeUrl(c.url), c.safe) << c.url;
}

// ParseHiddenMarkup matches safe, raw and text in any case; anything else, including empty, a
// longer word and a null pointer, gives kSafe.
TEST(MarkupFilter, StyleSwitchValues) {
  struct Case {
    const char *value;
    HiddenMarkup mode;
  } cases[] = {
      {"safe", HiddenMarkup::kSafe}, {"RAW", HiddenMarkup::kRaw},   {"Text", HiddenMarkup::kText},
      {"", HiddenMarkup::kSafe},     {"rawx", HiddenMarkup::kSafe}, {"none", HiddenMarkup::kSafe},
      {nullptr, HiddenMarkup::kSafe},
  };
  for (const Case &c : cases) EXPECT_EQ(ParseHiddenMarkup(c.value), c.mode) << (c.value ? c.value : "(null)");
}

}  // namespace
