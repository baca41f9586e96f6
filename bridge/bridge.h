// The bridge: the writer functions that the reader drives, implemented on a
// librevenge text interface, so that a JDX document becomes whatever the
// interface's generator writes (OpenDocument through libodfgen, plain text,
// a call trace).
#pragma once
#include <string>
#include <vector>

namespace librevenge {
class RVNGTextInterface;
}

// Outcomes of a conversion; they are jdx-convert's exit statuses.
enum BridgeOutcome {
  kBridgeWhole = 0,   // converted
  kBridgeLossy = 1,   // converted; something named in the losses is missing
  kBridgeFailed = 2,  // nothing converted: not a document, unreadable, cut
};

struct BridgeOptions {
  // Links to other documents lead to their converted files: "report.jdx"
  // becomes "report" + this.
  std::string link_extension = ".odt";
  // Pictures linked by name are looked for in the document's folder under
  // their own name, then in this folder under the name the pages publish
  // them by: the document's file name followed by the picture's, in lower
  // case.
  std::string picture_folder;
};

struct BridgeResult {
  BridgeOutcome outcome = kBridgeFailed;
  // One line for each thing that could not be carried over, and for a
  // failure the reason.
  std::vector<std::string> losses;
};

// Converts the document at path, driving out from startDocument to
// endDocument. Nothing is driven when the file is no readable document.
BridgeResult BridgeConvertFile(const char *path, librevenge::RVNGTextInterface *out,
                               const BridgeOptions &options = BridgeOptions());

// The same for a document held in memory (the fuzzing harness).
BridgeResult BridgeConvertMemory(const unsigned char *data, size_t size, librevenge::RVNGTextInterface *out,
                                 const BridgeOptions &options = BridgeOptions());

// The fonts the document being converted names in its font tables, in
// UTF-8; empty outside a conversion.
std::vector<std::string> BridgeDocumentFonts();

// Document characters and Johab byte strings as UTF-8, through the same
// tables as the HTML pages.
void BridgeAppendChar(unsigned short code, std::string *utf8);
std::string BridgeJohabToUtf8(const char *johab);
