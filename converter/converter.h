// The converter program: one JDX document to one HTML page, in two passes.
#pragma once

// Converts the document at path and writes the page to OutPutFilePoint.
void RvHtml2Jdx(const char *path);

// The whole program: style file, arguments, HTTP header, conversion. Returns
// the process's exit status.
int RvConverterMain();
