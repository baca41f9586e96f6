// The source tree as the exporter sees it: every folder and file to export,
// in the order the folders return them, each with its output and a stamp
// that changes whenever the output would; and what cannot be exported.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RvExportEntry {
  enum Kind { kFolder, kDocument, kGif, kCopy, kText };
  Kind kind;
  std::string rel;     // path in the tree: "" for the root, no "/" at either end
  std::string source;  // file-system path that is read (a link's real target)
  std::string output;  // main output, relative to OUT
  uint64_t stamp;      // source state, and the page settings for pages
};

struct RvExportProblem {
  std::string rel;  // "" for the tree itself
  std::string why;
};

struct RvExportTree {
  std::vector<RvExportEntry> entries;
  std::vector<RvExportProblem> problems;
  // Folders that could not be read whole ("" for the tree): what was
  // exported of them before is kept, not removed.
  std::vector<std::string> unread;
};

// 64-bit FNV-1a, for stamps and settings.
class RvHash {
 public:
  RvHash &Add(const void *data, std::size_t n);
  RvHash &Add(const std::string &text) { return Add(text.data(), text.size() + 1); }
  RvHash &Add(uint64_t value) { return Add(&value, sizeof value); }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 14695981039346656037ull;
};

// Walks the tree at src_real (a real path). picture_folder is the picture
// folder's path in the tree ("" for none); page_settings is mixed into the
// stamps of pages. A link to a file inside the tree is exported as that
// file; a link to a folder is not walked (the folder is exported once, under
// its own path, and listings link there); a link that leads elsewhere is a
// problem. Then entries whose outputs collide are resolved, pages first, the
// others reported.
// With document_extension (".odt", ".txt") the tree is exported in an
// office format: documents under that extension, folders made without a
// listing, every other file copied as it is.
RvExportTree RvWalkTree(const std::string &src_real, const std::string &picture_folder, uint64_t page_settings,
                        const std::string &document_extension = "");
