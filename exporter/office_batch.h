// DOCX and PDF: the workers leave each document as an OpenDocument text in
// the batch folder, and one LibreOffice process converts them all, within a
// time limit; each result is then moved to its place in OUT.
#pragma once
#include <string>
#include <vector>

#include "exporter/export_pool.h"
#include "exporter/export_tree.h"

// The path LibreOffice's program is found at in PATH, "" when none.
std::string RvFindOffice();

// Where a worker leaves the OpenDocument text of the document whose
// output is rel.
std::string RvBatchOdt(const std::string &batch_folder, const std::string &rel);

// Converts the batch into format ("docx" or "pdf") and moves each result to
// OUT; a document LibreOffice does not finish is a problem of its entry.
void RvRunOfficeBatch(const std::string &office, const std::string &format, const std::string &batch_folder,
                      const std::string &out, const std::vector<RvExportEntry> &entries, RvPoolResult *pool,
                      RvExportReport *report);
