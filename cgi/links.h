// What the links of generated pages look like. The converter's writer (its
// hyperlink buttons and picture references) and the lister (its entries)
// name every target the same way: a folder of the document tree as a URL
// path that begins and ends in "/", and an entry's name in it, both already
// escaped the way the caller writes them into its page. One RvLinkShape then
// decides what the href says: the CGI programs' URLs (RvCgiLinks, the
// default of every program), or the static site's relative paths (the
// exporter's, exporter/static_links.h). Header and source carry no writer
// or lister state, so either library may use them.
#pragma once
#include <cstddef>

enum class RvLinkKind {
  kFolder,    // a folder of the tree, opened as a listing
  kDocument,  // a JDX document, opened as a converted page
  kPicture,   // a picture, sent as GIF
  kFile,      // any other file, shown in a page
  kDeletion,  // the deletion program's link for a file (not part of the kit)
};

class RvLinkShape {
 public:
  virtual ~RvLinkShape() = default;
  // Writes into dest the href of the entry name in the folder dir (either
  // may be empty: a whole path may stand in name alone). query, when
  // neither null nor empty, is the request's own query to hand on. file is
  // the entry's file-system path where the caller knows it, else null.
  // Returns the length written, or -1 with dest emptied when this shape has
  // no such link or it does not fit in size bytes.
  virtual int Href(RvLinkKind kind, const char *dir, const char *name, const char *query, const char *file,
                   char *dest, std::size_t size) const = 0;
  // Writes into dest the source of the row icon named name ("folder.gif"):
  // the web server's standard icons under "/icons/" unless the shape keeps
  // icons of its own. Returns as Href.
  virtual int Icon(const char *name, char *dest, std::size_t size) const;
};

// The CGI programs' links: CGI_PATH + "/nph-lsjdx", "/nph-jdx2html",
// "/nph-image", "/nph-viewfile" or "/nph-delfile", followed by the folder and the name (a folder
// with a "/" after it), then "?" and the query when there is one.
class RvCgiLinks : public RvLinkShape {
 public:
  // cgi_path is read at every call (it is the programs' CGIPath global,
  // filled from the style file after start-up).
  explicit RvCgiLinks(const char *cgi_path) : cgi_path_(cgi_path) {}
  int Href(RvLinkKind kind, const char *dir, const char *name, const char *query, const char *file, char *dest,
           std::size_t size) const override;

 private:
  const char *cgi_path_;
};

// Copies a query string as received, with the bytes that could end an
// attribute value or open markup (controls, blank, quotes, "<", ">", "`", "#"
// and bytes above 126) written as "%XX". Everything else, "%", "&" and "="
// included, is kept. Returns the length written, or -1 with dest emptied
// when the result does not fit in size bytes.
int RvEncodeQueryString(const char *query, char *dest, std::size_t size);
