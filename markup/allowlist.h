// The tags and attributes that markup from documents may keep. Names are
// compared as the tokenizer gives them: lower case.
#pragma once

#include <string>

// A tag that may be written (start and end tags alike).
bool IsAllowedTag(const std::string &tag);
// An element without content: its end tag is never written.
bool IsVoidTag(const std::string &tag);
// An element whose content the browser reads as raw text (script, style...):
// the filter skips that content up to the element's end tag.
bool IsRawTextTag(const std::string &tag);
// An attribute that may stay on an allowed tag.
bool IsAllowedAttribute(const std::string &tag, const std::string &attribute);
// An attribute whose value is a URL and must pass IsSafeUrl.
bool IsUrlAttribute(const std::string &attribute);
