// Echo of administrator files into the page, straight to standard output.
#pragma once

// Echoes a template, "%s" replaced by PATH_INFO, "%%" by "%".
void write_zel_preamble(const char *path);
// Copies a file byte for byte.
void catfile(const char *path);
