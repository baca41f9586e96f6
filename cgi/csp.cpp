/*
 * Picks the page policy from the style file or the built-in default and writes it either as a
 * header line or, entity-escaped, as a META attribute.
 */
#include "cgi/csp.h"

#include "cgi/style.h"

namespace {

// False on any byte below 0x20 or on DEL, so a policy holding a tab or line feed falls back to the
// default.
bool printable(const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
    if (*p < 0x20 || *p == 0x7F) return false;
  return true;
}

void write_attribute_text(const char *text, FILE *out) {
  for (const char *p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '"': fputs("&quot;", out); break;
      case '&': fputs("&amp;", out); break;
      case '<': fputs("&lt;", out); break;
      case '>': fputs("&gt;", out); break;
      default: fputc(*p, out); break;
    }
  }
}

}  // namespace

const char *content_security_policy() {
  if (Style.CSP[0] != '\0' && printable(Style.CSP)) return Style.CSP;
  return kDefaultContentSecurityPolicy;
}

void write_csp_header(FILE *out) { fprintf(out, "Content-Security-Policy: %s\n", content_security_policy()); }

void write_csp_meta(FILE *out) {
  fputs("<META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"", out);
  write_attribute_text(content_security_policy(), out);
  fputs("\">\n", out);
}
