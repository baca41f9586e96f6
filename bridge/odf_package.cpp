/*
 * Runs a JDX conversion through a librevenge generator and returns the result as bytes in one of
 * three formats. build picks the generator. For odt, libodfgen feeds four XmlWriter handlers, one
 * string per part, and BridgeZipPackage zips them between a stored mimetype member and a manifest.
 * For fodt, one writer puts the flat XML straight into the output, and for txt the PlainText
 * generator fills a string. The conversion arrives as a Convert callback, so file and memory input
 * share one path.
 */
#include "bridge/odf_package.h"

#include <libodfgen/libodfgen.hxx>
#include <librevenge-generators/librevenge-generators.h>
#include <librevenge/librevenge.h>
#include <zip.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>

namespace {

constexpr const char *kOdtMime = "application/vnd.oasis.opendocument.text";

// Escapes &, < and > everywhere, but the double quote only in attributes, which this code always
// wraps in double quotes; a"b&c becomes a&quot;b&amp;c in an attribute and a"b&amp;c in text.
void escape_into(const char *text, bool attribute, std::string *out) {
  for (const char *p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"':
        if (attribute) {
          *out += "&quot;";
          break;
        }
        *out += *p;
        break;
      default: *out += *p;
    }
  }
}

// The XML that libodfgen hands over, serialised into a string.
class XmlWriter : public OdfDocumentHandler {
 public:
  explicit XmlWriter(std::string *out) : out_(out) {}
  void startDocument() override { *out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; }
  void endDocument() override {}
  void startElement(const char *name, const librevenge::RVNGPropertyList &attributes) override {
    // Remembers each font face libodfgen declares, so endElement does not declare it a second
    // time.
    if (strcmp(name, "style:font-face") == 0 && attributes["style:name"] != nullptr)
      declared_.insert(attributes["style:name"]->getStr().cstr());
    *out_ += '<';
    *out_ += name;
    librevenge::RVNGPropertyList::Iter i(attributes);
    for (i.rewind(); i.next();) {
      // librevenge's own keys are instructions to the generator.
      if (strncmp(i.key(), "librevenge:", 11) == 0) continue;
      *out_ += ' ';
      *out_ += i.key();
      *out_ += "=\"";
      escape_into(i()->getStr().cstr(), true, out_);
      *out_ += '"';
    }
    *out_ += '>';
  }
  void endElement(const char *name) override {
    // libodfgen declares the fonts that text uses; the others the document
    // names are declared too, so that an editor offers them.
    if (strcmp(name, "office:font-face-decls") == 0) {
      // These extra faces are written just before the closing tag, so they end up inside
      // office:font-face-decls.
      std::vector<std::string> fonts = BridgeDocumentFonts();
      // libodfgen's list bullets name this font but declare another.
      fonts.push_back("OpenSymbol");
      for (const std::string &font : fonts) {
        if (declared_.count(font) != 0) continue;
        *out_ += "<style:font-face style:name=\"";
        escape_into(font.c_str(), true, out_);
        *out_ += "\" svg:font-family=\"";
        escape_into(font.c_str(), true, out_);
        *out_ += "\"/>";
      }
      // Cleared so that a later font-face-decls handled by the same writer starts from its own
      // declarations.
      declared_.clear();
    }
    *out_ += "</";
    *out_ += name;
    *out_ += '>';
  }
  void characters(const librevenge::RVNGString &text) override { escape_into(text.cstr(), false, out_); }

 private:
  std::string *out_;
  std::set<std::string> declared_;
};

// librevenge's text generator ends a line after each paragraph but not after
// a list item: items get theirs too, so that their words stay apart.
class PlainText : public librevenge::RVNGTextTextGenerator {
 public:
  explicit PlainText(librevenge::RVNGString &text) : RVNGTextTextGenerator(text) {}
  // The base class closes the item first; the line break then follows the item's text.
  void closeListElement() override {
    RVNGTextTextGenerator::closeListElement();
    insertLineBreak();
  }
};

// Lets unique_ptr release the memory source in BridgeZipPackage.
struct ZipSourceFree {
  void operator()(zip_source_t *s) const { zip_source_free(s); }
};

bool add_member(zip_t *zip, const std::string &name, const std::string &data, bool stored) {
  // With 0 as the last argument libzip does not free the data, but it reads it only at zip_close,
  // so the strings must outlive that call; BridgeZipPackage keeps members and manifest_xml alive
  // until then.
  zip_source_t *src = zip_source_buffer(zip, data.data(), data.size(), 0);
  if (src == nullptr) return false;
  zip_int64_t index = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(src);
    return false;
  }
  // The mimetype member is stored uncompressed, as ODF packages require of it; the parts are
  // deflated.
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  // Fixed times keep packages of the same document identical.
  zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), 315532800 + 86400, 0);
  return true;
}

// Lists the package root with the document's media type, then one entry per member; names are
// escaped, media types are inserted as given.
std::string manifest(const std::string &mimetype, const std::vector<PackageMember> &members) {
  std::string m = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
                  " manifest:version=\"1.2\">\n"
                  " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"";
  m += mimetype + "\"/>\n";
  for (const PackageMember &member : members) {
    m += " <manifest:file-entry manifest:full-path=\"";
    escape_into(member.name.c_str(), true, &m);
    m += "\" manifest:media-type=\"" + member.media_type + "\"/>\n";
  }
  return m + "</manifest:manifest>\n";
}

// Reads the whole source into out after checking that its size is known; it fails unless exactly
// that many bytes come back, and an empty source reads into a null buffer.
bool read_source(zip_source_t *src, std::string *out) {
  zip_stat_t st;
  if (zip_source_open(src) < 0) return false;
  bool ok = zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0;
  if (ok) {
    out->resize(st.size);
    ok = zip_source_read(src, out->empty() ? nullptr : &(*out)[0], st.size) == static_cast<zip_int64_t>(st.size);
  }
  zip_source_close(src);
  return ok;
}

// Drives a generator through the bridge; convert runs the conversion.
using Convert = std::function<BridgeResult(librevenge::RVNGTextInterface *)>;

BridgeResult build_odt(const Convert &convert, std::string *output) {
  std::string content, styles, meta, settings;
  XmlWriter content_writer(&content), styles_writer(&styles), meta_writer(&meta), settings_writer(&settings);
  BridgeResult result;
  {
    // The generator lives in its own block, so anything it writes while being destroyed is already
    // in the four strings before they are packaged.
    OdtGenerator generator;
    generator.addDocumentHandler(&content_writer, ODF_CONTENT_XML);
    generator.addDocumentHandler(&styles_writer, ODF_STYLES_XML);
    generator.addDocumentHandler(&meta_writer, ODF_META_XML);
    generator.addDocumentHandler(&settings_writer, ODF_SETTINGS_XML);
    result = convert(&generator);
  }
  // On failure the caller gets the losses and an empty output, because build cleared it.
  if (result.outcome == kBridgeFailed) return result;
  std::vector<PackageMember> members = {{"content.xml", content, "text/xml"},
                                        {"styles.xml", styles, "text/xml"},
                                        {"meta.xml", meta, "text/xml"},
                                        {"settings.xml", settings, "text/xml"}};
  // A packaging error makes even a converted document count as failed, with the reason added to
  // the losses.
  if (!BridgeZipPackage(kOdtMime, members, output)) {
    result.outcome = kBridgeFailed;
    result.losses.push_back("the zip library could not write the package");
  }
  return result;
}

BridgeResult build(const Convert &convert, BridgeFormat format, std::string *output) {
  // Cleared first, so no format leaves earlier bytes in the caller's string.
  output->clear();
  if (format == kFormatOdt) return build_odt(convert, output);
  if (format == kFormatFodt) {
    XmlWriter writer(output);
    OdtGenerator generator;
    generator.addDocumentHandler(&writer, ODF_FLAT_XML);
    return convert(&generator);
  }
  librevenge::RVNGString text;
  BridgeResult result;
  {
    PlainText generator(text);
    result = convert(&generator);
  }
  output->assign(text.cstr(), text.size());
  return result;
}

}  // namespace

// name must not be null; parse only calls this once a --to value has been set.
bool BridgeFormatNamed(const char *name, BridgeFormat *format) {
  if (strcmp(name, "odt") == 0) *format = kFormatOdt;
  else if (strcmp(name, "fodt") == 0) *format = kFormatFodt;
  else if (strcmp(name, "txt") == 0) *format = kFormatTxt;
  else return false;
  return true;
}

const char *BridgeFormatExtension(BridgeFormat format) {
  switch (format) {
    case kFormatOdt: return ".odt";
    case kFormatFodt: return ".fodt";
    case kFormatTxt: return ".txt";
  }
  // Reached only by a value outside the enumeration, which gets no extension.
  return "";
}

bool BridgeZipPackage(const std::string &mimetype, const std::vector<PackageMember> &members, std::string *zip) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is built in a growable memory source, not a file on disk.
  std::unique_ptr<zip_source_t, ZipSourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  zip_error_fini(&error);
  if (!buffer) return false;
  zip_t *archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, nullptr);
  if (archive == nullptr) return false;
  // The archive owns the source from here; keep it for reading back.
  zip_source_keep(buffer.get());
  std::string manifest_xml = manifest(mimetype, members);
  // Member order is mimetype first, then the parts, then the manifest; the first failure skips the
  // remaining adds.
  bool ok = add_member(archive, "mimetype", mimetype, true);
  for (const PackageMember &m : members) ok = ok && add_member(archive, m.name, m.data, false);
  ok = ok && add_member(archive, "META-INF/manifest.xml", manifest_xml, false);
  if (!ok) {
    zip_discard(archive);
    return false;
  }
  // When zip_close fails the archive is still open, so it is discarded to free it.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return false;
  }
  return read_source(buffer.get(), zip);
}

BridgeResult BridgeBuildFile(const char *path, BridgeFormat format, std::string *output,
                             const BridgeOptions &options) {
  // The lambda captures by reference, which holds because build calls it before returning.
  return build([&](librevenge::RVNGTextInterface *out) { return BridgeConvertFile(path, out, options); }, format,
               output);
}

BridgeResult BridgeBuildMemory(const unsigned char *data, size_t size, BridgeFormat format, std::string *output,
                               const BridgeOptions &options) {
  return build(
      [&](librevenge::RVNGTextInterface *out) { return BridgeConvertMemory(data, size, out, options); }, format,
      output);
}
