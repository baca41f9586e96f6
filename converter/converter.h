// The converter program: one JDX document to one HTML page, in two passes.
#pragma once

#include <cstdio>

// Converts the document at path and writes the page to standard output.
void RvHtml2Jdx(const char *path);

// How a conversion went.
enum {
  kConvertUnreadable = 0,  // not opened, not a JDX document, or the scan pass failed: nothing written
  kConvertCut = 1,         // the output pass stopped early: the page is cut short
  kConvertWhole = 2,       // the whole page was written
};
// Converts the document at path into out (the page without HTTP header),
// in the rendering JDXMode chooses, with the request values already set.
// Returns one of the outcomes above.
int RvConvertDocument(const char *path, FILE *out);

// The whole program: style file, arguments, HTTP header, conversion. Returns
// the process's exit status.
int RvConverterMain();
