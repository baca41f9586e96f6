// Reads a JDX document from the first byte to the last and drives the writer.
//
// Accepted: documents of versions 2.0, 2.1 and 3.0, told apart by their first
// 30 bytes. Refused: any other start, and documents whose header marks them as
// not to be converted. A 2.0 document is always read uncompressed; 2.1 and 3.0
// bodies flagged as compressed are read through the decompressor. A 3.0
// document must end with the (0, 0) block head after its trailing blocks.
#include "reader/container.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "reader/decompress.h"
#include "reader/jdxml.h"
#include "reader/para_info.h"
#include "reader/paragraph.h"
#include "reader/record_io.h"

JDXMLInfo *JdxmlInfo = nullptr;
int OutPutRearInfo = 0;
int ScanHyperTextInfo = 0;
int RvOutPutEmbeddedPicture = 0;
HyperTextEntry *ExternGlobalHyperText = nullptr;
int ExternGlobalHyperTextNumber = 0;

namespace {

constexpr int kSignatureSize = 30;
constexpr long kChunk = 8192;
constexpr int kFontNameSize = 40;
constexpr int kEmbPicNameSize = 16;

constexpr unsigned char kSignatureTail[6] = {0x1A, 0x01, 0x02, 0x03, 0x04, 0x05};

struct VersionSignature {
  const char *text;  // 24 characters, followed by kSignatureTail
  int version;
};

constexpr VersionSignature kSignatures[] = {
    {"JDX Document File V2.00 ", 20},
    {"JDX Document File V2.10 ", 21},
    {"JDX Document File V3.00 ", 30},
};

// One cleanup path for a conversion: the document record is released and a
// running decompression ended however the conversion ends.
class ConversionScope {
 public:
  ConversionScope() {
    info_.reset(new (std::nothrow) JDXMLInfo());
    JdxmlInfo = info_.get();
    UseFileRecordSource();
  }
  ~ConversionScope() {
    JdxmlInfo = nullptr;
    RvEndDecompression();
    UseFileRecordSource();
  }
  bool ok() const { return info_ != nullptr; }

 private:
  std::unique_ptr<JDXMLInfo> info_;
};

int read_info_block(FILE *stream) {
  long remaining = JdxmlInfo->infoLength;
  while (remaining > 0) {
    unsigned short id, length;
    if (!Source.read_word(&id, stream) || !Source.read_word(&length, stream)) return 0;
    if (remaining < length + 4L) return 0;
    remaining -= length + 4L;
    std::unique_ptr<char[]> data(new (std::nothrow) char[length + 5]());
    if (!data || !Source.read_block(data.get(), length, stream)) return 0;
    if (!printJdxInfoBlock2JDXML(id, data.get())) return 0;
  }
  return 1;
}

int read_font_tables(FILE *stream) {
  int tables = JdxmlInfo->version == 20 ? 5 : 7;
  for (int t = 0; t < tables; ++t) {
    unsigned short count;
    if (!Source.read_word(&count, stream) || !printJdxFontLanguageStart2JDXML(t)) return 0;
    for (int i = 0; i < count; ++i) {
      char name[kFontNameSize + 1] = {};
      if (!Source.read_block(name, kFontNameSize, stream) || !printJdxFontName2JDXML(i, name)) return 0;
    }
    if (!printJdxFontLanguageEnd2JDXML(t)) return 0;
  }
  return 1;
}

int read_style_table(FILE *stream) {
  unsigned short count;
  if (!Source.read_word(&count, stream) || !printJdxStyleStart2JDXML(count)) return 0;
  for (int i = 0; i < count; ++i) {
    // Both style records begin with the 20-byte name; the extra byte keeps a
    // name that fills its field terminated.
    union {
      StyleRec20 v20;
      StyleRec21 v21;
    } record;
    char name[sizeof record.v21.name + 1] = {};
    memset(&record, 0, sizeof record);
    const char *desc = JdxmlInfo->version == 20 ? kStyleRec20Desc : kStyleRec21Desc;
    if (!Source.read_record(&record, desc, stream)) return 0;
    memcpy(name, record.v21.name, sizeof record.v21.name);
    if (!printJdxStyle2JDXML(i, name)) return 0;
  }
  return printJdxStyleEnd2JDXML();
}

// The document information up to the body. Returns 1 and sets *stop when the
// reading is to end after the summary.
int read_header(FILE *stream, bool *stop) {
  if (!printJdxDocHeaderStartStart2JDXML()) return 0;
  jdx_v20 header;
  memset(&header, 0, sizeof header);
  if (!Source.read_record(&header, kJdxV20Desc, stream) || !printJdxHeader2JDXML(&header)) return 0;
  int version = RvJdxVersion(header.signature);
  if (version == 0) return 0;
  JdxmlInfo->version = version;
  JdxmlInfo->refused = header.info.refused != 0;
  JdxmlInfo->compressed = header.compressed == 1;
  JdxmlInfo->infoLength = version == 20 ? 0 : header.infoLength;
  if (JdxmlInfo->refused) return 0;

  SummaryInfo summary;
  memset(&summary, 0, sizeof summary);
  if (!Source.read_record(&summary, kSummaryDesc, stream) || !printJdxSummary2JDXML(&summary)) return 0;
  if (RvOutPutSummaryInfo == 1) {
    *stop = true;
    return 1;
  }
  if (!read_info_block(stream)) return 0;
  if (version != 20 && JdxmlInfo->compressed && !RvStartDecompression(stream)) return 0;
  if (!read_font_tables(stream) || !read_style_table(stream)) return 0;
  return printJdxDocHeaderStartEnd2JDXML() && printJdxDocHeaderEnd2JDXML();
}

int read_body(FILE *stream) {
  std::unique_ptr<JDXParaInfo> info(new (std::nothrow) JDXParaInfo());
  if (!info || !printJdxDocBodyStart2JDXML()) return 0;
  if (!RvReadParaList(stream, info.get())) return 0;
  return printJdxDocBodyEnd2JDXML();
}

void fill_hypertext_entry(HyperTextEntry *entry, const HyperTextRec &record) {
  memset(entry, 0, sizeof *entry);
  unsigned char kind = record.b613[1];
  // A link of kind 2 stores its target after one leading character.
  const unsigned char *target = record.target + (kind == 2 ? 1 : 0);
  size_t limit = sizeof record.target - (kind == 2 ? 1 : 0);
  if (limit > sizeof entry->target - 1) limit = sizeof entry->target - 1;
  size_t n = 0;
  while (n < limit && target[n] != 0) ++n;
  memcpy(entry->target, target, n);
  memcpy(entry->label, record.label, sizeof entry->label);
  entry->kind = kind;
}

int read_hypertext(long length, FILE *stream) {
  if (length % kHyperTextRecSize != 0) return RvSkipBytes(length, stream);
  long count = length / kHyperTextRecSize;
  // Entries past the body's buttons are read but not kept: a table claiming
  // millions of entries must not take memory that no button will use.
  long kept = std::min(count, JdxmlInfo != nullptr ? JdxmlInfo->buttonCount : count);
  RvFreeHyperText();
  ExternGlobalHyperText = static_cast<HyperTextEntry *>(calloc(static_cast<size_t>(kept) + 1, sizeof(HyperTextEntry)));
  if (ExternGlobalHyperText == nullptr) return RvSkipBytes(length, stream);
  ExternGlobalHyperTextNumber = static_cast<int>(kept);
  for (long n = 0; n < count; ++n) {
    HyperTextRec record;
    memset(&record, 0, sizeof record);
    if (!Source.read_record(&record, kHyperTextRecDesc, stream)) {
      RvFreeHyperText();
      return 0;
    }
    if (n < kept) fill_hypertext_entry(&ExternGlobalHyperText[n], record);
  }
  return 1;
}

// Returns 0 only when the stream can no longer be followed; a block that a
// handler could not use has been skipped.
int read_embedded_picture(long length, FILE *stream) {
  if (length < 2 * kEmbPicNameSize) return RvSkipBytes(length, stream);
  char name[kEmbPicNameSize + 1] = {};
  char kind[kEmbPicNameSize + 1] = {};
  if (!Source.read_block(name, kEmbPicNameSize, stream) || !Source.read_block(kind, kEmbPicNameSize, stream))
    return 0;
  // A picture that could not be saved does not stop the walk.
  SaveEmbPicFile(name, length - 2 * kEmbPicNameSize, stream);
  return 1;
}

int read_block_head(FILE *stream, long *id, long *length) {
  int32_t value[2] = {0, 0};
  if (!Source.read_record(&value[0], kLongDesc, stream) || !Source.read_record(&value[1], kLongDesc, stream))
    return 0;
  *id = value[0];
  *length = value[1];
  return 1;
}

int read_trailing_blocks(FILE *stream) {
  if (!JdxmlInfo->compressed && OutPutRearInfo == 0) return 1;
  for (;;) {
    long id, length;
    if (!read_block_head(stream, &id, &length)) return 0;
    if (id == 0 && length == 0) return 1;
    if (length < 0) return 0;
    int followed;
    if (OutPutRearInfo != 1)
      followed = RvSkipBytes(length, stream);
    else if (id == 1 && RvOutPutEmbeddedPicture == 1)
      followed = read_embedded_picture(length, stream);
    else if (id == 3 && ScanHyperTextInfo == 1)
      followed = read_hypertext(length, stream);
    else
      followed = RvSkipBytes(length, stream);
    if (!followed) return 0;
  }
}

int convert(FILE *stream) {
  if (!printJdxDocStart2JDXML()) return 0;
  bool stop = false;
  if (!read_header(stream, &stop)) return 0;
  if (stop) return 1;
  if (!read_body(stream)) return 0;
  if (JdxmlInfo->version == 30 && !read_trailing_blocks(stream)) return 0;
  return printJdxDocEnd2JDXML();
}

}  // namespace

int RvJdxVersion(const unsigned char *signature) {
  for (const VersionSignature &s : kSignatures) {
    if (memcmp(signature, s.text, 24) == 0 && memcmp(signature + 24, kSignatureTail, 6) == 0) return s.version;
  }
  return 0;
}

void RvFreeHyperText() {
  free(ExternGlobalHyperText);
  ExternGlobalHyperText = nullptr;
  ExternGlobalHyperTextNumber = 0;
}

int ConvertJdx2JDXML(FILE *stream) {
  if (stream == nullptr) return 0;
  ConversionScope scope;
  if (!scope.ok()) return 0;
  return convert(stream) ? 1 : 0;
}
