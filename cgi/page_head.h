// What a program adds at the top of every page's HEAD. The CGI programs add
// nothing (their answers carry the policy as a header); a program whose
// pages are served as plain files (the exporter) sets it, and then pages
// that otherwise have no HEAD get one for it.
#pragma once

#include <cstdio>

extern void (*RvPageHeadExtra)(FILE *out);

// Whether a program has set the extra lines.
bool page_head_extra_wanted();
// Writes them, when a program has set them.
void write_page_head_extra(FILE *out);
