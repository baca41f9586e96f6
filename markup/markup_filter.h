// The filter for markup that documents carry into pages (hidden comments):
// a streaming HTML tokenizer after the states of the HTML standard's
// tokenizer, and an allowlist of tags and attributes. Only what was parsed
// and allowed is written back, re-serialised; text keeps its bytes with the
// "<", ">" and "&" that are not markup escaped.
//
// Accepts any bytes, in pieces of any size: the tokenizer's state runs on
// from one piece to the next, so a tag split across two pieces is seen
// whole. Refuses (drops): every tag and attribute not in the allowlist,
// every "on..." attribute, URLs whose scheme is not http, https or mailto,
// comments, declarations and processing instructions, and the content of
// script, style and the other raw-text elements. A tag still open at the
// end is dropped. Memory is bounded: names, values and the number of
// attributes are capped, and what goes past a cap is dropped.
#pragma once

#include <cstddef>
#include <string>

// What becomes of the markup in hidden comments (the style file's
// HIDDEN_HTML).
enum class HiddenMarkup {
  kSafe,  // filtered: the allowlist below
  kRaw,   // written as it is: for sites whose every author is trusted
  kText,  // shown as text: "<", ">" and "&" escaped
};

// The mode named by a style value ("safe", "raw" or "text", any case);
// anything else, the empty value included, is kSafe.
HiddenMarkup ParseHiddenMarkup(const char *value);

// Appends text with "<", ">" and "&" escaped.
void AppendEscapedText(const char *bytes, std::size_t length, std::string *out);

// Whether a URL, as the browser would read it from a decoded attribute
// value, may stand in a page: relative, or http, https or mailto.
bool IsSafeUrl(const std::string &decoded);

class MarkupFilter {
 public:
  MarkupFilter();
  // Forgets everything pending: the start of a new document.
  void Reset();
  // Filters the next piece of the stream, appending what may be written.
  void Feed(const char *bytes, std::size_t length, std::string *out);
  // The end of the stream: a pending character reference is written as
  // text, a tag still open is dropped. The filter is then reset.
  void Finish(std::string *out);

  // Caps on what one tag may hold.
  static constexpr std::size_t kMaxName = 32;         // tag and attribute names
  static constexpr std::size_t kMaxValue = 4096;      // one attribute value
  static constexpr std::size_t kMaxAttributes = 32;   // attributes kept per tag
  static constexpr std::size_t kMaxReference = 32;    // a character reference in text

  enum class State {
    kData,
    kCharacterReference,
    kTagOpen,
    kEndTagOpen,
    kTagName,
    kBeforeAttributeName,
    kAttributeName,
    kAfterAttributeName,
    kBeforeAttributeValue,
    kAttributeValueDoubleQuoted,
    kAttributeValueSingleQuoted,
    kAttributeValueUnquoted,
    kAfterAttributeValueQuoted,
    kSelfClosingStartTag,
    kMarkupDeclarationOpen,
    kMarkupDeclarationDash,
    kCommentStart,
    kCommentStartDash,
    kComment,
    kCommentEndDash,
    kCommentEnd,
    kCommentEndBang,
    kBogusComment,
    kRawText,
    kRawTextLessThan,
    kRawTextEndTagOpen,
  };
  State state() const { return state_; }

 private:
  struct Attribute {
    std::string name;
    std::string value;  // raw, character references not yet decoded
    bool overlong = false;
  };

  void Step(unsigned char c, std::string *out);
  bool StepData(unsigned char c, std::string *out);
  bool StepReference(unsigned char c, std::string *out);
  bool StepTagOpen(unsigned char c, std::string *out);
  bool StepTag(unsigned char c, std::string *out);
  bool StepAttributeValue(unsigned char c, std::string *out);
  bool StepComment(unsigned char c);
  bool StepRawText(unsigned char c);

  void StartTag(bool end);
  static void AppendName(std::string *name, bool *overlong, unsigned char c);
  void StartAttribute();
  void AppendValue(unsigned char c);
  void FinishAttribute();
  void EmitTag(std::string *out);
  void FlushReference(std::string *out);

  State state_ = State::kData;
  // The tag being read.
  bool end_tag_ = false;
  bool tag_overlong_ = false;
  std::string tag_name_;
  Attribute attribute_;
  bool in_attribute_ = false;
  Attribute attributes_[kMaxAttributes];
  std::size_t attribute_count_ = 0;
  // A character reference in text, from its "&".
  std::string reference_;
  // The raw-text element whose content is being skipped, and how much of
  // its end tag's name has been matched.
  std::string raw_name_;
  std::size_t raw_matched_ = 0;
};
