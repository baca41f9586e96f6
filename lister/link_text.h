// Names and request texts made safe for the lister's links.
#pragma once
#include <cstddef>

// Room needed to encode or escape a text of n bytes in the worst case.
constexpr std::size_t RvHrefSize(std::size_t n) { return 3 * n + 1; }
constexpr std::size_t RvLinkTextSize(std::size_t n) { return 6 * n + 1; }

// Copies a URL path with every byte other than ASCII letters, digits,
// "-", ".", "_", "~" and the "/" separators written as "%XX" (upper-case
// hexadecimal). Returns the length written, or -1 with dest emptied when the
// result does not fit in size bytes.
int RvEncodeUrlPath(const char *path, char *dest, std::size_t size);

// Copies a query string as received, with the bytes that could end an
// unquoted attribute value or open markup (controls, blank, quotes, "<", ">",
// "`" and bytes above 126) written as "%XX". Everything else, "%", "&" and
// "=" included, is kept. Returns as RvEncodeUrlPath.
int RvEncodeQueryString(const char *query, char *dest, std::size_t size);

// Copies a name for use as link text with "<", ">", "&" and '"' written as
// character references; other bytes, Korean ones included, are kept.
// Returns as RvEncodeUrlPath.
int RvEscapeLinkText(const char *text, char *dest, std::size_t size);
