// The static site's names and links. Every file of the source tree is
// exported under a name that this file alone decides (RvExportAs and
// RvExportedName), and RvStaticLinks gives the pages' links to those names,
// relative to the page that holds them, so that the exported tree works from
// any URL path or straight from the disk.
#pragma once
#include <cstddef>
#include <string>

#include "cgi/links.h"

// What becomes of a file of the tree.
enum class RvExportAs {
  kDocumentPage,  // a JDX document: the converter's page, NAME.html
  kGif,           // a BMP or PCX picture, or any file of the picture folder: NAME.gif, as nph-image sends it
  kCopy,          // GIF and JPEG pictures and files that are not text: copied as they are
  kTextPage,      // a text file: the viewer's page, NAME.html
};

// The kind of a regular file named name (its last path part) at path, read
// for text when the name does not decide. in_picture_folder says the file
// lies in the tree's picture folder (IMAGE_PATH), whose pictures documents
// link to by name.
RvExportAs RvExportKind(const char *name, const char *path, bool in_picture_folder);

// The exported name of a file of that kind: name, name + ".html" or
// name + ".gif".
std::string RvExportedName(RvExportAs kind, const std::string &name);

// The exported name of a picture a document names or stores (its published
// name, as the picture reference gives it): GIF and JPEG names stay, every other gets ".gif".
std::string RvExportedPictureName(const std::string &name);

// True for names whose last extension is one of the given (with the dot),
// compared without regard to case.
bool RvHasExtension(const char *name, const char *const *extensions, std::size_t count);

// Relative links between the pages of the exported tree. Targets arrive as
// URL paths from the tree's root, escaped by the page's writer; the links
// written are those same escaped segments, climbing out of the current
// page's folder with "../" only as far as needed.
class RvStaticLinks : public RvLinkShape {
 public:
  // source_root: the tree's real path; picture_folder: IMAGE_PATH as a path
  // inside the tree ("jdx_images"), empty when it is the root.
  RvStaticLinks(std::string source_root, std::string picture_folder)
      : source_root_(std::move(source_root)), picture_folder_(std::move(picture_folder)) {}
  // The URL path of the folder of the page being written (raw bytes, from
  // the tree's root, ending in "/").
  void SetFolder(const std::string &folder) { folder_ = folder; }

  int Href(RvLinkKind kind, const char *dir, const char *name, const char *query, const char *file, char *dest,
           std::size_t size) const override;
  // The export's own icons, in its icon folder.
  int Icon(const char *name, char *dest, std::size_t size) const override;

  // The relative link from the current folder to target (an escaped URL
  // path from the root).
  std::string Relative(const std::string &target) const;

 private:
  std::string source_root_;
  std::string picture_folder_;
  std::string folder_ = "/";
};

// Percent escapes and the four character references of attribute text
// turned back into bytes: how a segment of an escaped link compares with a
// name on the disk.
std::string RvUnescapeLinkText(const std::string &text);
