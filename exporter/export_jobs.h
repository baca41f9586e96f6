// One entry of the tree exported, in a worker process: a document through
// the converter, a folder through the lister, a picture through the picture
// program's conversion, a text file through the viewer, anything else
// copied. Every output is written beside its final name and renamed into
// place when whole, so a reader of OUT never sees half a file.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "exporter/export_tree.h"
#include "exporter/static_links.h"

struct RvJobContext {
  std::string out;             // OUT, a real path
  std::string picture_folder;  // the picture folder in OUT ("" for OUT itself)
  std::string work;            // the workers' scratch folder, inside OUT
  RvStaticLinks *links;
  bool para;
  std::vector<int> parent_fds;  // the parent's own descriptors (OUT, its lock): closed in each worker
  // For an office format ("odt", "txt"): the format, the jdx-convert program
  // that writes it, and the tree's picture folder it looks in.
  std::string office_format;
  std::string converter;
  std::string source_pictures;
  // For DOCX and PDF: where the OpenDocument texts wait for LibreOffice.
  std::string batch_folder;
  // What links between documents end in: the extension of the tree's files.
  std::string link_extension;
};

struct RvJobResult {
  std::vector<std::string> outputs;   // written, relative to OUT
  std::vector<std::string> problems;  // why something could not be exported
};

// Sets what every job of a worker shares: the link shape, where embedded
// pictures go, the converter's request values that do not change.
void RvStartWorker(const RvJobContext &context);

// The lines every exported page carries at the top of its HEAD: a static
// server sends none of the programs' headers, so the page declares its
// policy (browsers obey it only inside HEAD) and its charset itself.
void RvExportHeadLines(FILE *out, const char *charset);

RvJobResult RvRunJob(const RvExportEntry &entry, const RvJobContext &context);

// Makes the folder rel (and those above it) inside out; false, with why,
// when something that is not a folder, or a link, is in the way.
bool RvMakeOutputFolder(const std::string &out, const std::string &rel, std::string *why);
