// Names of pictures taken out of documents: the saved file and the IMG
// element's source use the same name.
#pragma once
#include <cstddef>

// The published name of a picture of the current document: the document's
// base name followed by the picture name's last part (after the last "/" or
// "\"), in lower case. Returns false, leaving name empty, when the picture
// name has no usable last part ("", ".", "..") or the result does not fit.
bool RvPictureName(const char *picture, char *name, std::size_t size);

// Where the pictures stored inside documents are written while a document is
// converted. The CGI converter writes them into the tree's picture
// folder, DOCUMENT_ROOT followed by IMAGE_PATH (RvTreePictureFiles, the
// default); the exporter gives its own.
class RvPictureFiles {
 public:
  virtual ~RvPictureFiles() = default;
  // The file path for the picture published as name; false skips the
  // picture (its data is read past).
  virtual bool PathFor(const char *name, char *path, std::size_t size) = 0;
  // The picture published as name is complete in the file at path.
  virtual void Saved(const char *name, const char *path) = 0;
  // The picture published as name was not written; why says why.
  virtual void NotSaved(const char *name, const char *why) = 0;
};

class RvTreePictureFiles : public RvPictureFiles {
 public:
  bool PathFor(const char *name, char *path, std::size_t size) override;
  void Saved(const char *, const char *) override {}
  void NotSaved(const char *, const char *) override {}
};

extern RvPictureFiles *OutPutPictureFiles;
