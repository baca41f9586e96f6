// The text viewer: one text file of the document tree inside a PRE element.
#pragma once
#include <cstdio>

// Copies the file at path to out with "<", ">" and "&" written as character
// references; every other byte, NUL and bytes above 127 included, unchanged.
// A file that cannot be opened adds nothing.
void RvCopyEscapedText(const char *path, FILE *out);

// The viewer's page for the file at path (the frame with the style's BODY
// attributes, the escaped text inside PRE), without HTTP header, into out.
void RvWriteViewerPage(const char *path, FILE *out);

// The whole program; returns the process's exit status.
int RvViewerMain();
