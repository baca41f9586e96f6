// Names of pictures taken out of documents: the saved file and the IMG
// element's source use the same name.
#pragma once
#include <cstddef>

// The published name of a picture of the current document: the document's
// base name followed by the picture name's last part (after the last "/" or
// "\"), in lower case. Returns false, leaving name empty, when the picture
// name has no usable last part ("", ".", "..") or the result does not fit.
bool RvPictureName(const char *picture, char *name, std::size_t size);
