// Pictures into the package: GIF, PNG and JPEG as they are; BMP and PCX
// through the kit's own readers, written as PNG.
#include "bridge/bridge_pictures.h"

#include <dirent.h>
#include <gd.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bridge/bridge.h"
#include "bridge/bridge_state.h"
#include "picture/readers.h"
#include "reader/charconv.h"
#include "reader/jdxml.h"
#include "reader/record_io.h"

namespace {

// Pictures larger than this are not taken into a package.
constexpr size_t kMaxPicture = 32u << 20;

struct FileCloser {
  void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Data shorter than the signature never matches.
bool starts_with(const std::string &data, const char *magic, size_t n) {
  return data.size() >= n && memcmp(data.data(), magic, n) == 0;
}

// BMP and PCX: read by the picture program's readers, written as PNG.
bool to_png(const std::string &data, bool bmp, std::string *png) {
  // Empty data is refused before fmemopen is asked for a zero-size stream.
  if (data.empty()) return false;
  File f(fmemopen(const_cast<char *>(data.data()), data.size(), "rb"));
  if (!f) return false;
  picture::ImageHolder image(bmp ? picture::gdImageCreateFromBmp(f.get()) : picture::gdImageCreateFromPcx(f.get()));
  if (!image) return false;
  int size = 0;
  // gd allocates the PNG buffer; it is copied into png and then released with gdFree.
  void *bytes = gdImagePngPtr(image.get(), &size);
  if (bytes == nullptr || size <= 0) return false;
  png->assign(static_cast<const char *>(bytes), static_cast<size_t>(size));
  gdFree(bytes);
  return true;
}

// Fills picture from data; false when no reader takes it.
bool decode(const std::string &data, BridgePicture *picture, std::string *why) {
  // The format is chosen by the leading signature bytes. GIF, PNG and JPEG pass through unchanged.
  if (starts_with(data, "GIF8", 4)) {
    picture->mime = "image/gif";
    picture->data = data;
    return true;
  }
  if (starts_with(data, "\x89PNG", 4)) {
    picture->mime = "image/png";
    picture->data = data;
    return true;
  }
  if (starts_with(data, "\xFF\xD8\xFF", 3)) {
    picture->mime = "image/jpeg";
    picture->data = data;
    return true;
  }
  bool bmp = starts_with(data, "BM", 2);
  // PCX is recognised by a single leading byte, so data of other kinds can reach the PCX reader;
  // its refusal becomes the loss reason.
  bool pcx = starts_with(data, "\x0A", 1);
  if (!bmp && !pcx) {
    *why = "not a GIF, PNG, JPEG, BMP or PCX picture";
    return false;
  }
  // The MIME type is set before conversion. On failure the caller gets false and does not use
  // picture.
  picture->mime = "image/png";
  if (to_png(data, bmp, &picture->data)) return true;
  *why = bmp ? "the BMP reader refuses it" : "the PCX reader refuses it";
  return false;
}

bool read_file(const std::string &path, std::string *data) {
  File f(fopen(path.c_str(), "rb"));
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f.get())) > 0) {
    data->append(buf, n);
    // Reading stops as soon as the data passes kMaxPicture (32 << 20 = 33554432 bytes), and the
    // file then counts as not found.
    if (data->size() > kMaxPicture) return false;
  }
  return ferror(f.get()) == 0;
}

// A file of the folder named like the picture, in any case.
bool find_in_folder(const std::string &folder, const std::string &name, std::string *path) {
  // Entries are compared without regard to case and the first match wins. folder must end in "/"
  // (or be empty) for the joined path to be right.
  DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (struct dirent *e = readdir(dir)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      *path = folder + e->d_name;
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Both "/" and "\\" count as separators: "a\\b/c.gif" gives "c.gif".
const char *last_part(const char *name) {
  const char *part = name;
  for (const char *p = name; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') part = p + 1;
  return part;
}

}  // namespace

// Only ASCII letters are lowered, so Johab bytes above 0x7F stay as they are. For example,
// "C:\\PIC\\Logo.GIF" gives "logo.gif".
std::string BridgePictureKey(const char *name) {
  std::string key = last_part(name);
  for (char &c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

bool BridgeFindPicture(const std::string &name, BridgePicture *picture) {
  std::string key = BridgePictureKey(name.c_str());
  // These keys would match directory entries instead of pictures.
  if (key.empty() || key == "." || key == "..") return false;
  std::string shown = BridgeJohabToUtf8(last_part(name.c_str()));
  std::string data, why;
  // Stored pictures, collected by SaveEmbPicFile in the scan pass, come before files on disk.
  auto stored = Doc.stored_pictures.find(key);
  if (stored != Doc.stored_pictures.end()) {
    data = stored->second;
  } else {
    // Linked pictures lie beside the document, under their name in KS code.
    char ks[600];
    // The limit is half of ks: a last part of 300 bytes or more is refused before strkssm2ks
    // writes into ks.
    if (strlen(last_part(name.c_str())) >= sizeof ks / 2) {
      BridgeLoss("picture " + shown + ": name too long");
      return false;
    }
    strkssm2ks(ks, last_part(name.c_str()));
    std::string path;
    bool found = find_in_folder(Doc.folder, ks, &path) && read_file(path, &data);
    if (!found && !Doc.options.picture_folder.empty()) {
      std::string folder = Doc.options.picture_folder;
      if (folder.back() != '/') folder += '/';
      // Example: document "Report.jdx" and picture "Pic.gif" give "report.jdxpic.gif" in the
      // picture folder.
      std::string published = Doc.document_name + ks;
      for (char &c : published)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      // A failed read_file in the document's folder may have left partial bytes in data.
      data.clear();
      found = read_file(folder + published, &data);
    }
    if (!found) {
      BridgeLoss("picture " + shown + ": not found");
      return false;
    }
  }
  if (!decode(data, picture, &why)) {
    BridgeLoss("picture " + shown + ": " + why);
    return false;
  }
  return true;
}

// The length bytes are consumed from the stream in every pass. They are kept only in the scan pass
// (no interface) and only when within kMaxPicture. A negative length reads nothing, and a short
// read returns 0.
int SaveEmbPicFile(char *name, long length, FILE *stream) {
  std::string data;
  bool keep = Doc.out == nullptr && length >= 0 && static_cast<size_t>(length) <= kMaxPicture;
  char piece[8192];
  while (length > 0) {
    long n = length < static_cast<long>(sizeof piece) ? length : static_cast<long>(sizeof piece);
    if (!Source.read_block(piece, n, stream)) return 0;
    if (keep) data.append(piece, static_cast<size_t>(n));
    length -= n;
  }
  if (keep) {
    // The zeroed 17-byte buffer keeps at most 16 bytes of the name, terminated.
    char stored[17] = {};
    strncpy(stored, name, sizeof stored - 1);
    // The key is derived as lookups derive it, so the picture control's name finds this entry. A
    // later picture with the same key replaces an earlier one.
    Doc.stored_pictures[BridgePictureKey(stored)] = std::move(data);
  }
  return 1;
}
