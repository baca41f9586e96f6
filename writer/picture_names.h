// Names of pictures taken out of documents: the saved file and the IMG
// element's source use the same name.
//
// A picture is published under a name made of the document's path in the
// tree and the picture's own name, so that two documents never share a
// picture file: "docs/report.jdx" with "PIC.BMP" gives
// "docs_2freport_2ejdx_2fpic.bmp". The picture's name is taken in lower
// case after its last "/" or "\"; every byte of the whole outside ASCII
// letters, digits and "-" is written as "_" and two lower-case hexadecimal
// digits, so that the name holds exactly one dot, before its extension, and
// no two texts give one name. Only pictures that nph-image sends are named:
// the extension is ".gif", ".bmp" or ".pcx". A name that would grow beyond
// what a folder holds keeps its start and ends in "_h" and a 64-bit hash of
// the whole.
#pragma once
#include <cstddef>

// True when the name's final extension is ".gif", ".bmp" or ".pcx", in any
// case.
bool RvIsPictureName(const char *name);

// The published name of a picture of the current document (JDXFile).
// Returns false, leaving name empty, when the picture name has no usable
// last part ("", ".", ".."), is not a picture's, or the result does not fit.
bool RvPictureName(const char *picture, char *name, std::size_t size);

// The name that earlier versions gave every picture, and that picture
// folders kept by hand still use: the document's base name followed by the
// picture name's last part, in lower case ("report.jdxpic.bmp"). Returns
// false as RvPictureName does.
bool RvFlatPictureName(const char *picture, char *name, std::size_t size);

// The name a picture that the document only names (a linked picture) is
// shown under: its published name, or, when no file of that name is in the
// picture folder but one of its flat name is, the flat name. Returns false
// as RvPictureName does.
bool RvLinkedPictureName(const char *picture, char *name, std::size_t size);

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
