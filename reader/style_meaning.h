// What a paragraph style's name means: the document's authors mark headings,
// list items, quotations and the like by putting an HTML tag's name into the
// style's name. Every writer gives a style the same meaning.
#pragma once

// The tag for a style name in the document's code: "H1" to "H6", "ULI1" to
// "ULI7" and "OLI1" to "OLI7" (list items and their level), "BLOCKQUOTE",
// "PRE", "HR", "MATH" and so on; "" when the name holds no key. The first
// key found in the name wins, in a fixed order.
const char *RvStyleTag(const char *name);

// The outline level (1 to 6) of a heading tag, 0 for any other tag.
int RvHeadingLevel(const char *tag);
// The list level (1 to 7) of a list item tag, 0 for any other tag.
int RvListLevel(const char *tag);
// True for the tag of an ordered list item.
bool RvListOrdered(const char *tag);
