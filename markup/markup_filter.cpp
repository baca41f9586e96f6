// The tokenizer follows the states of the HTML standard's tokenizer for the
// data, tag, attribute, comment and bogus comment states, so that it splits
// markup where a browser splits it. Whatever it cannot place safely it
// drops; whatever it keeps it writes back in a form that a browser reads
// exactly as it was judged here: attribute values double-quoted with their
// markup characters escaped, text with "<", ">" and "&" escaped.
#include "markup/markup_filter.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "markup/allowlist.h"

namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alnum(unsigned char c) { return is_alpha(c) || is_digit(c); }
// ESC, SO and SI switch a 7-bit encoding's mode: a browser that guessed such
// an encoding for the page could read a quote or a bracket after them as part
// of a character. Page text never needs them; they are dropped.
bool is_mode_switch(unsigned char c) { return c == 0x1B || c == 0x0E || c == 0x0F; }
// Bytes of text that the data state does not pass as they are.
bool is_data_special(unsigned char c) {
  return c == '<' || c == '>' || c == '&' || c == 0 || is_mode_switch(c);
}
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  return lower(c) - 'a' + 10;
}

// Named references decoded in attribute values: those that spell URL
// punctuation and white space, which is how a scheme gets disguised, and a
// few common ones. Any other name stays literal text, and is written back
// escaped, so the browser sees the same literal text.
struct NamedReference {
  const char *name;
  unsigned code;
};

constexpr NamedReference kNamedReferences[] = {
    {"amp", '&'},     {"lt", '<'},      {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
    {"Tab", '\t'},    {"NewLine", '\n'}, {"colon", ':'},    {"sol", '/'},      {"bsol", '\\'},
    {"lpar", '('},    {"rpar", ')'},    {"period", '.'},    {"comma", ','},    {"excl", '!'},
    {"num", '#'},     {"percnt", '%'},  {"quest", '?'},     {"equals", '='},   {"plus", '+'},
    {"semi", ';'},    {"lowbar", '_'},  {"dollar", '$'},    {"commat", '@'},   {"nbsp", 0xA0},
    {"copy", 0xA9},   {"reg", 0xAE},
};

constexpr unsigned kReplacement = 0xFFFD;
constexpr unsigned kMaxCodePoint = 0x10FFFF;

// Reads the character reference at raw[at] ("&"); on success gives its code
// and how many bytes it took.
bool read_reference(const std::string &raw, std::size_t at, unsigned *code, std::size_t *used) {
  std::size_t i = at + 1;
  if (i < raw.size() && raw[i] == '#') {
    ++i;
    bool hex = i < raw.size() && (raw[i] == 'x' || raw[i] == 'X');
    if (hex) ++i;
    std::size_t digits = 0;
    unsigned long value = 0;
    for (; i < raw.size(); ++i, ++digits) {
      unsigned char c = static_cast<unsigned char>(raw[i]);
      if (!(hex ? is_hex_digit(c) : is_digit(c))) break;
      if (value <= kMaxCodePoint) value = value * (hex ? 16 : 10) + static_cast<unsigned long>(hex_value(c));
    }
    if (digits == 0) return false;
    if (i < raw.size() && raw[i] == ';') ++i;
    bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    *code = value == 0 || value > kMaxCodePoint || surrogate ? kReplacement : static_cast<unsigned>(value);
    *used = i - at;
    return true;
  }
  std::size_t start = i;
  while (i < raw.size() && is_alnum(static_cast<unsigned char>(raw[i]))) ++i;
  if (i == start || i >= raw.size() || raw[i] != ';') return false;
  const std::string name = raw.substr(start, i - start);
  for (const NamedReference &r : kNamedReferences) {
    if (name == r.name) {
      *code = r.code;
      *used = i + 1 - at;
      return true;
    }
  }
  return false;
}

const char *markup_escape(unsigned char c) {
  switch (c) {
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

void append_reference(unsigned code, std::string *out) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "&#%u;", code);
  if (n > 0) out->append(buf, static_cast<std::size_t>(n));
}

// A byte of the value as written in the document.
void append_value_byte(unsigned char c, std::string *plain, std::string *serial) {
  if (c == 0) return;
  plain->push_back(static_cast<char>(c));
  if (const char *e = markup_escape(c))
    serial->append(e);
  else
    serial->push_back(static_cast<char>(c));
}

// A character given by a reference. Controls and characters beyond ASCII are
// written back as numeric references: the page's character set may have no
// byte for them. The judged text holds a byte that no scheme contains.
void append_value_code(unsigned code, std::string *plain, std::string *serial) {
  if (code >= 0x80) {
    plain->push_back('\xFF');
    append_reference(code, serial);
  } else if (code < 0x20 || code == 0x7F) {
    plain->push_back(static_cast<char>(code));
    append_reference(code, serial);
  } else {
    append_value_byte(static_cast<unsigned char>(code), plain, serial);
  }
}

// The value's text as the browser will read it (plain) and the same text as
// it is written back inside double quotes (serial).
void decode_value(const std::string &raw, std::string *plain, std::string *serial) {
  for (std::size_t i = 0; i < raw.size();) {
    unsigned code;
    std::size_t used;
    if (raw[i] == '&' && read_reference(raw, i, &code, &used)) {
      append_value_code(code, plain, serial);
      i += used;
    } else {
      append_value_byte(static_cast<unsigned char>(raw[i]), plain, serial);
      ++i;
    }
  }
}

// Schemes a URL from a document may name: none that runs or embeds content.
constexpr const char *kSafeSchemes[] = {
    "http",    // web pages
    "https",   // web pages
    "mailto",  // mail addresses
};

}  // namespace

HiddenMarkup ParseHiddenMarkup(const char *value) {
  if (value == nullptr) return HiddenMarkup::kSafe;
  std::string word;
  for (const char *p = value; *p != '\0' && word.size() < 8; ++p) word.push_back(static_cast<char>(lower(static_cast<unsigned char>(*p))));
  if (word == "raw") return HiddenMarkup::kRaw;
  if (word == "text") return HiddenMarkup::kText;
  return HiddenMarkup::kSafe;
}

void AppendEscapedText(const char *bytes, std::size_t length, std::string *out) {
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '<' || c == '>' || c == '&')
      out->append(markup_escape(c));
    else
      out->push_back(static_cast<char>(c));
  }
}

bool IsSafeUrl(const std::string &decoded) {
  // The browser drops tabs and line breaks anywhere in a URL, and controls
  // and blanks at either end, before it looks for the scheme.
  std::string url;
  for (char c : decoded)
    if (c != '\t' && c != '\n' && c != '\r') url.push_back(c);
  std::size_t begin = 0;
  std::size_t end = url.size();
  while (begin < end && static_cast<unsigned char>(url[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(url[end - 1]) <= 0x20) --end;
  std::size_t mark = url.find_first_of(":/?#", begin);
  if (mark == std::string::npos || mark >= end || url[mark] != ':') return true;
  std::string scheme;
  for (std::size_t i = begin; i < mark; ++i) scheme.push_back(static_cast<char>(lower(static_cast<unsigned char>(url[i]))));
  for (const char *safe : kSafeSchemes)
    if (scheme == safe) return true;
  return false;
}

MarkupFilter::MarkupFilter() { Reset(); }

void MarkupFilter::Reset() {
  state_ = State::kData;
  end_tag_ = false;
  tag_overlong_ = false;
  tag_name_.clear();
  attribute_ = Attribute();
  in_attribute_ = false;
  for (Attribute &a : attributes_) a = Attribute();
  attribute_count_ = 0;
  reference_.clear();
  raw_name_.clear();
  raw_matched_ = 0;
}

void MarkupFilter::Feed(const char *bytes, std::size_t length, std::string *out) {
  std::size_t i = 0;
  while (i < length) {
    if (state_ == State::kData) {
      // Plain text passes in runs.
      std::size_t run = i;
      while (run < length && !is_data_special(static_cast<unsigned char>(bytes[run]))) ++run;
      out->append(bytes + i, run - i);
      i = run;
      if (i == length) break;
    }
    Step(static_cast<unsigned char>(bytes[i]), out);
    ++i;
  }
}

void MarkupFilter::Finish(std::string *out) {
  switch (state_) {
    case State::kCharacterReference: FlushReference(out); break;
    case State::kTagOpen: out->append("&lt;"); break;
    case State::kEndTagOpen: out->append("&lt;/"); break;
    default: break;
  }
  Reset();
}

// Runs one byte through the states; a state that does not take the byte
// switches and hands it on (the standard's "reconsume").
void MarkupFilter::Step(unsigned char c, std::string *out) {
  for (;;) {
    bool taken;
    switch (state_) {
      case State::kData: taken = StepData(c, out); break;
      case State::kCharacterReference: taken = StepReference(c, out); break;
      case State::kTagOpen:
      case State::kEndTagOpen: taken = StepTagOpen(c, out); break;
      case State::kTagName:
      case State::kBeforeAttributeName:
      case State::kAttributeName:
      case State::kAfterAttributeName:
      case State::kBeforeAttributeValue:
      case State::kAfterAttributeValueQuoted:
      case State::kSelfClosingStartTag: taken = StepTag(c, out); break;
      case State::kAttributeValueDoubleQuoted:
      case State::kAttributeValueSingleQuoted:
      case State::kAttributeValueUnquoted: taken = StepAttributeValue(c, out); break;
      case State::kRawText:
      case State::kRawTextLessThan:
      case State::kRawTextEndTagOpen: taken = StepRawText(c); break;
      default: taken = StepComment(c); break;
    }
    if (taken) return;
  }
}

bool MarkupFilter::StepData(unsigned char c, std::string *out) {
  switch (c) {
    case '<': state_ = State::kTagOpen; break;
    case '&':
      reference_ = "&";
      state_ = State::kCharacterReference;
      break;
    case '>': out->append("&gt;"); break;
    default:
      if (c != 0 && !is_mode_switch(c)) out->push_back(static_cast<char>(c));
      break;
  }
  return true;
}

// A character reference in text is markup: it passes as it is when it is
// whole ("&name;", "&#digits;", "&#xhex;"); otherwise its "&" is escaped.
bool MarkupFilter::StepReference(unsigned char c, std::string *out) {
  const bool numeric = reference_.size() >= 2 && reference_[1] == '#';
  const bool hex = numeric && reference_.size() >= 3 && (reference_[2] == 'x' || reference_[2] == 'X');
  const std::size_t prefix = numeric ? (hex ? 3 : 2) : 1;
  const bool has_digits = reference_.size() > prefix;
  bool take;
  if (reference_.size() == 1 && c == '#')
    take = true;
  else if (numeric && reference_.size() == 2 && (c == 'x' || c == 'X'))
    take = true;
  else if (numeric)
    take = hex ? is_hex_digit(c) : is_digit(c);
  else
    take = is_alnum(c);
  if (take && reference_.size() < kMaxReference) {
    reference_.push_back(static_cast<char>(c));
    return true;
  }
  state_ = State::kData;
  if (c == ';' && has_digits && !take) {
    out->append(reference_);
    out->push_back(';');
    reference_.clear();
    return true;
  }
  FlushReference(out);
  return false;
}

void MarkupFilter::FlushReference(std::string *out) {
  const bool numeric = reference_.size() >= 2 && reference_[1] == '#';
  const bool hex = numeric && reference_.size() >= 3 && (reference_[2] == 'x' || reference_[2] == 'X');
  const std::size_t prefix = numeric ? (hex ? 3 : 2) : 1;
  if (numeric && reference_.size() > prefix) {
    // The browser reads a numeric reference without its ";" too.
    out->append(reference_);
    out->push_back(';');
  } else {
    out->append("&amp;");
    out->append(reference_, 1, std::string::npos);
  }
  reference_.clear();
}

bool MarkupFilter::StepTagOpen(unsigned char c, std::string *out) {
  if (state_ == State::kEndTagOpen) {
    if (is_alpha(c)) {
      StartTag(true);
      state_ = State::kTagName;
      return false;
    }
    state_ = c == '>' ? State::kData : State::kBogusComment;
    return c == '>';
  }
  if (is_alpha(c)) {
    StartTag(false);
    state_ = State::kTagName;
    return false;
  }
  switch (c) {
    case '!': state_ = State::kMarkupDeclarationOpen; return true;
    case '/': state_ = State::kEndTagOpen; return true;
    case '?': state_ = State::kBogusComment; return true;
    default:
      out->append("&lt;");
      state_ = State::kData;
      return false;
  }
}

bool MarkupFilter::StepTag(unsigned char c, std::string *out) {
  switch (state_) {
    case State::kTagName:
      if (is_space(c))
        state_ = State::kBeforeAttributeName;
      else if (c == '/')
        state_ = State::kSelfClosingStartTag;
      else if (c == '>')
        EmitTag(out);
      else
        AppendName(&tag_name_, &tag_overlong_, c);
      return true;
    case State::kBeforeAttributeName:
      if (is_space(c)) return true;
      if (c == '/' || c == '>') {
        state_ = State::kAfterAttributeName;
        return false;
      }
      StartAttribute();
      state_ = State::kAttributeName;
      if (c == '=') {
        attribute_.name.push_back('=');
        return true;
      }
      return false;
    case State::kAttributeName:
      if (is_space(c) || c == '/' || c == '>') {
        state_ = State::kAfterAttributeName;
        return false;
      }
      if (c == '=')
        state_ = State::kBeforeAttributeValue;
      else
        AppendName(&attribute_.name, &attribute_.overlong, c);
      return true;
    case State::kAfterAttributeName:
      if (is_space(c)) return true;
      if (c == '=') {
        state_ = State::kBeforeAttributeValue;
        return true;
      }
      FinishAttribute();
      if (c == '/') {
        state_ = State::kSelfClosingStartTag;
      } else if (c == '>') {
        EmitTag(out);
      } else {
        StartAttribute();
        state_ = State::kAttributeName;
        return false;
      }
      return true;
    case State::kBeforeAttributeValue:
      if (is_space(c)) return true;
      if (c == '"') {
        state_ = State::kAttributeValueDoubleQuoted;
      } else if (c == '\'') {
        state_ = State::kAttributeValueSingleQuoted;
      } else if (c == '>') {
        FinishAttribute();
        EmitTag(out);
      } else {
        state_ = State::kAttributeValueUnquoted;
        return false;
      }
      return true;
    case State::kAfterAttributeValueQuoted:
      FinishAttribute();
      if (is_space(c)) {
        state_ = State::kBeforeAttributeName;
      } else if (c == '/') {
        state_ = State::kSelfClosingStartTag;
      } else if (c == '>') {
        EmitTag(out);
      } else {
        state_ = State::kBeforeAttributeName;
        return false;
      }
      return true;
    default:  // kSelfClosingStartTag
      if (c == '>') {
        EmitTag(out);
        return true;
      }
      state_ = State::kBeforeAttributeName;
      return false;
  }
}

bool MarkupFilter::StepAttributeValue(unsigned char c, std::string *out) {
  if (state_ == State::kAttributeValueUnquoted) {
    if (is_space(c)) {
      FinishAttribute();
      state_ = State::kBeforeAttributeName;
    } else if (c == '>') {
      FinishAttribute();
      EmitTag(out);
    } else {
      AppendValue(c);
    }
    return true;
  }
  const unsigned char quote = state_ == State::kAttributeValueDoubleQuoted ? '"' : '\'';
  if (c == quote)
    state_ = State::kAfterAttributeValueQuoted;
  else
    AppendValue(c);
  return true;
}

// Comments, declarations ("<!DOCTYPE", "<![CDATA[") and processing
// instructions are dropped whole; only where they end matters.
bool MarkupFilter::StepComment(unsigned char c) {
  switch (state_) {
    case State::kMarkupDeclarationOpen:
    case State::kMarkupDeclarationDash:
      if (c == '-') {
        state_ = state_ == State::kMarkupDeclarationOpen ? State::kMarkupDeclarationDash : State::kCommentStart;
        return true;
      }
      state_ = State::kBogusComment;
      return false;
    case State::kCommentStart:
    case State::kCommentStartDash:
      if (c == '>') {
        // "<!-->" and "<!--->" are whole, empty comments.
        state_ = State::kData;
        return true;
      }
      if (c == '-') {
        state_ = state_ == State::kCommentStart ? State::kCommentStartDash : State::kCommentEnd;
        return true;
      }
      state_ = State::kComment;
      return false;
    case State::kComment:
      if (c == '-') state_ = State::kCommentEndDash;
      return true;
    case State::kCommentEndDash:
      if (c == '-') {
        state_ = State::kCommentEnd;
        return true;
      }
      state_ = State::kComment;
      return false;
    case State::kCommentEnd:
      if (c == '>') {
        state_ = State::kData;
      } else if (c == '!') {
        state_ = State::kCommentEndBang;
      } else if (c != '-') {
        state_ = State::kComment;
        return false;
      }
      return true;
    case State::kCommentEndBang:
      if (c == '>') {
        state_ = State::kData;
        return true;
      }
      state_ = c == '-' ? State::kCommentEndDash : State::kComment;
      return c == '-';
    default:  // kBogusComment
      if (c == '>') state_ = State::kData;
      return true;
  }
}

// The content of a raw-text element is skipped up to "</name" followed by
// a blank, "/" or ">", where its end tag is read like any other.
bool MarkupFilter::StepRawText(unsigned char c) {
  switch (state_) {
    case State::kRawText:
      if (c == '<') state_ = State::kRawTextLessThan;
      return true;
    case State::kRawTextLessThan:
      if (c == '/') {
        state_ = State::kRawTextEndTagOpen;
        raw_matched_ = 0;
        return true;
      }
      state_ = State::kRawText;
      return false;
    default:  // kRawTextEndTagOpen
      if (raw_matched_ < raw_name_.size() && lower(c) == static_cast<unsigned char>(raw_name_[raw_matched_])) {
        ++raw_matched_;
        return true;
      }
      if (raw_matched_ == raw_name_.size() && (is_space(c) || c == '/' || c == '>')) {
        StartTag(true);
        tag_name_ = raw_name_;
        state_ = State::kBeforeAttributeName;
        return false;
      }
      state_ = State::kRawText;
      return false;
  }
}

void MarkupFilter::StartTag(bool end) {
  end_tag_ = end;
  tag_overlong_ = false;
  tag_name_.clear();
  in_attribute_ = false;
  attribute_count_ = 0;
}

void MarkupFilter::AppendName(std::string *name, bool *overlong, unsigned char c) {
  // A NUL makes a name that no list holds.
  if (c == 0 || name->size() >= kMaxName) {
    *overlong = true;
    return;
  }
  name->push_back(static_cast<char>(lower(c)));
}

void MarkupFilter::StartAttribute() {
  attribute_.name.clear();
  attribute_.value.clear();
  attribute_.overlong = false;
  in_attribute_ = true;
}

void MarkupFilter::AppendValue(unsigned char c) {
  if (is_mode_switch(c)) return;
  if (attribute_.value.size() >= kMaxValue) {
    attribute_.overlong = true;
    return;
  }
  attribute_.value.push_back(static_cast<char>(c));
}

// The browser keeps the first of two attributes of one name: so does the
// filter, or it would judge one value and the browser use another.
void MarkupFilter::FinishAttribute() {
  if (!in_attribute_) return;
  in_attribute_ = false;
  if (end_tag_ || attribute_count_ >= kMaxAttributes) return;
  for (std::size_t i = 0; i < attribute_count_; ++i)
    if (attributes_[i].name == attribute_.name) return;
  std::swap(attributes_[attribute_count_++], attribute_);
}

void MarkupFilter::EmitTag(std::string *out) {
  state_ = State::kData;
  if (tag_overlong_) return;
  if (!end_tag_ && IsRawTextTag(tag_name_)) {
    raw_name_ = tag_name_;
    raw_matched_ = 0;
    state_ = State::kRawText;
    return;
  }
  if (!IsAllowedTag(tag_name_)) return;
  if (end_tag_) {
    if (IsVoidTag(tag_name_)) return;
    out->append("</").append(tag_name_).push_back('>');
    return;
  }
  out->push_back('<');
  out->append(tag_name_);
  std::string plain, serial;
  for (std::size_t i = 0; i < attribute_count_; ++i) {
    const Attribute &a = attributes_[i];
    if (a.overlong || !IsAllowedAttribute(tag_name_, a.name)) continue;
    plain.clear();
    serial.clear();
    decode_value(a.value, &plain, &serial);
    if (IsUrlAttribute(a.name) && !IsSafeUrl(plain)) continue;
    // Escaping lengthens a value: what is written must still be within the
    // cap when it is read again.
    if (serial.size() > kMaxValue) continue;
    out->push_back(' ');
    out->append(a.name);
    if (!serial.empty()) out->append("=\"").append(serial).push_back('"');
  }
  out->push_back('>');
}
