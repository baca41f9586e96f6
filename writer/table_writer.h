// Shared by the writer's parts: boxes, pixel sizes and escaped attribute text.
#pragma once
#include <cstddef>

// Room for an escaped text of up to 255 source bytes (each at most 6 bytes).
constexpr std::size_t kEscapedSize = 1600;
// Room for a link made of a folder and a name so escaped, and its prefix;
// what is written of it is cut, like every formatted piece, at 2048 bytes.
constexpr std::size_t kHrefSize = 2 * kEscapedSize + 512;

// Document length (1/1800 inch) to pixels, truncated toward zero.
int RvPixels(long units);

// Closes the box of the current control depth: the link of a button, or the
// table with the centring and preformatting around it.
void RvCloseBox();
