// The allowlist as data: the formatting of the documents' era (the tags the
// converter itself writes, and what authors wrote by hand in hidden
// comments), with the attributes each may carry. Nothing here can run
// script, load a plug-in, submit a form, redirect or re-base the page.
#include "markup/allowlist.h"

#include <cstring>

namespace {

struct TagRule {
  const char *tag;
  const char *attributes;  // blank-separated, besides the common ones below
};

constexpr TagRule kTags[] = {
    {"a", "href name"},                                   // links and bookmarks
    {"abbr", ""},                                         // abbreviation
    {"acronym", ""},                                      // acronym
    {"address", ""},                                      // contact block
    {"b", ""},                                            // bold
    {"big", ""},                                          // larger text
    {"blockquote", "cite"},                               // quotation block
    {"br", "clear"},                                      // line break
    {"caption", "align valign"},                          // table caption
    {"center", ""},                                       // centred block
    {"cite", ""},                                         // citation
    {"code", ""},                                         // program text
    {"col", "align valign width span"},                   // table column
    {"colgroup", "align valign width span"},              // table column group
    {"dd", ""},                                           // definition
    {"del", "cite datetime"},                             // deleted text
    {"dfn", ""},                                          // defined term
    {"dir", "compact"},                                   // directory list
    {"div", "align"},                                     // block
    {"dl", "compact"},                                    // definition list
    {"dt", ""},                                           // defined term in a list
    {"em", ""},                                           // emphasis
    {"font", "size color face"},                          // font size, colour, face
    {"h1", "align"},                                      // heading, level 1
    {"h2", "align"},                                      // heading, level 2
    {"h3", "align"},                                      // heading, level 3
    {"h4", "align"},                                      // heading, level 4
    {"h5", "align"},                                      // heading, level 5
    {"h6", "align"},                                      // heading, level 6
    {"hr", "align noshade size width"},                   // rule
    {"i", ""},                                            // italic
    {"img", "src alt width height border align hspace vspace"},  // picture
    {"ins", "cite datetime"},                             // inserted text
    {"kbd", ""},                                          // keyboard input
    {"li", "type value"},                                 // list item
    {"menu", "compact"},                                  // menu list
    {"nobr", ""},                                         // no line breaks
    {"ol", "type start compact"},                         // ordered list
    {"p", "align"},                                       // paragraph
    {"pre", "width"},                                     // preformatted text
    {"q", "cite"},                                        // inline quotation
    {"s", ""},                                            // struck text
    {"samp", ""},                                         // sample output
    {"small", ""},                                        // smaller text
    {"span", ""},                                         // inline span
    {"strike", ""},                                       // struck text
    {"strong", ""},                                       // strong emphasis
    {"sub", ""},                                          // subscript
    {"sup", ""},                                          // superscript
    {"table", "border cellpadding cellspacing width height align bgcolor background summary frame rules"},  // table
    {"tbody", "align valign"},                            // table body
    {"td", "colspan rowspan width height align valign bgcolor background nowrap"},  // cell
    {"tfoot", "align valign"},                            // table foot
    {"th", "colspan rowspan width height align valign bgcolor background nowrap"},  // header cell
    {"thead", "align valign"},                            // table head
    {"tr", "align valign bgcolor background"},            // table row
    {"tt", ""},                                           // typewriter text
    {"u", ""},                                            // underline
    {"ul", "type compact"},                               // unordered list
    {"var", ""},                                          // variable
    {"wbr", ""},                                          // line break opportunity
};

// Attributes every allowed tag may carry.
constexpr const char *kCommonAttributes = "title lang dir";

constexpr const char *kVoidTags[] = {
    "br",   // line break
    "col",  // table column
    "hr",   // rule
    "img",  // picture
    "wbr",  // line break opportunity
};

// Elements whose content is not markup to the browser: everything up to
// their end tag is skipped with them.
constexpr const char *kRawTextTags[] = {
    "script",     // program
    "style",      // style sheet
    "iframe",     // frame content (fallback text)
    "noembed",    // plug-in fallback
    "noframes",   // frames fallback
    "noscript",   // script fallback, raw text while script is on
    "textarea",   // form field
    "title",      // a second title would rename the page
    "xmp",        // old literal text
    "plaintext",  // the rest of the page as text
};

// Attributes that hold a URL: their value must be relative, http, https
// or mailto.
constexpr const char *kUrlAttributes[] = {
    "href",        // a
    "src",         // img
    "background",  // table, tr, td, th
    "cite",        // blockquote, q, del, ins
};

template <std::size_t N>
bool in_list(const char *const (&list)[N], const std::string &name) {
  for (const char *entry : list)
    if (name == entry) return true;
  return false;
}

// Whether word stands in a blank-separated list.
bool in_words(const char *words, const std::string &word) {
  const std::size_t n = word.size();
  if (n == 0) return false;
  for (const char *p = words; *p != '\0';) {
    while (*p == ' ') ++p;
    const char *start = p;
    while (*p != '\0' && *p != ' ') ++p;
    if (static_cast<std::size_t>(p - start) == n && std::memcmp(start, word.data(), n) == 0) return true;
  }
  return false;
}

const TagRule *rule_of(const std::string &tag) {
  for (const TagRule &rule : kTags)
    if (tag == rule.tag) return &rule;
  return nullptr;
}

}  // namespace

bool IsAllowedTag(const std::string &tag) { return rule_of(tag) != nullptr; }

bool IsVoidTag(const std::string &tag) { return in_list(kVoidTags, tag); }

bool IsRawTextTag(const std::string &tag) { return in_list(kRawTextTags, tag); }

bool IsAllowedAttribute(const std::string &tag, const std::string &attribute) {
  const TagRule *rule = rule_of(tag);
  if (rule == nullptr) return false;
  return in_words(kCommonAttributes, attribute) || in_words(rule->attributes, attribute);
}

bool IsUrlAttribute(const std::string &attribute) { return in_list(kUrlAttributes, attribute); }
