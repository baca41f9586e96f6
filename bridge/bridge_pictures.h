// The pictures of a document: those stored inside it, kept by the scan pass,
// and those it links by name, looked for in the picture folder.
#pragma once
#include <string>

struct BridgePicture {
  std::string mime;  // image/png, image/gif or image/jpeg
  std::string data;
};

// The picture a picture control names (in the document's code). False,
// with the loss recorded, when it cannot be found or read; false without a
// loss for a name with nothing usable, which the pages do not show either.
bool BridgeFindPicture(const std::string &name, BridgePicture *picture);

// The key of a picture name: its last part, ASCII letters in lower case.
std::string BridgePictureKey(const char *name);
