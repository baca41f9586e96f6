// Names and request texts made safe for the lister's links.
#pragma once
#include <cstddef>

#include "cgi/links.h"  // RvEncodeQueryString

// Room needed to encode or escape a text of n bytes in the worst case.
constexpr std::size_t RvHrefSize(std::size_t n) { return 3 * n + 1; }
constexpr std::size_t RvLinkTextSize(std::size_t n) { return 6 * n + 1; }

// Copies a URL path with every byte other than ASCII letters, digits,
// "-", ".", "_", "~" and the "/" separators written as "%XX" (upper-case
// hexadecimal). Returns the length written, or -1 with dest emptied when the
// result does not fit in size bytes.
int RvEncodeUrlPath(const char *path, char *dest, std::size_t size);

// Copies a name for use as link text with "<", ">", "&" and '"' written as
// character references; other bytes, Korean ones included, are kept.
// Returns as RvEncodeUrlPath.
int RvEscapeLinkText(const char *text, char *dest, std::size_t size);

// The text of a name for a page in EUC-KR, escaped like RvEscapeLinkText.
// A name in UTF-8 beyond ASCII (as today's systems store names) has its
// Hangul syllables written in EUC-KR and every other character beyond ASCII
// as a character reference "&#N;"; any other name is taken as EUC-KR
// already. Returns as RvEncodeUrlPath.
int RvNameText(const char *name, char *dest, std::size_t size);
