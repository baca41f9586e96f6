// Echo of administrator files into the page, straight to standard output.
#pragma once

#include <cstdio>

// Echoes a template, "%s" replaced by PATH_INFO, "%%" by "%".
void write_zel_preamble(const char *path);
// The same into out, "%s" replaced by path_info (nothing when null).
void write_zel_preamble_to(FILE *out, const char *path, const char *path_info);
// Copies a file byte for byte.
void catfile(const char *path);
