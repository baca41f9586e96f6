// The Content-Security-Policy of the kit's pages. The pages have no script
// of their own, so by default none runs, whatever a document puts into them.
#pragma once

#include <cstdio>

constexpr const char kDefaultContentSecurityPolicy[] = "script-src 'none'; object-src 'none'; base-uri 'none'";

// The style file's CSP when it is set, else the default. A value holding a
// control byte (which could end the header line) is not used.
const char *content_security_policy();
// "Content-Security-Policy: <policy>\n", a line of every answer's header.
void write_csp_header(FILE *out);
// The same policy as a META element, for pages that are served without the
// kit's headers.
void write_csp_meta(FILE *out);
