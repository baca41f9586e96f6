// What a document's controls show, decided once for every writer: the
// number of an outline code and the kind of a hyperlink's target.
#pragma once
#include <string>

#include "reader/control_records.h"

// The text an outline code shows ("1.2.3."), "" for a code that shows no
// number. Numbers of 0 show as 1; seven levels are kept.
std::string RvOutlineNumberText(const OutLineCode *v20, const OutLineCode21 *v21);

// A mail address ("MAILTO..."), in any case.
bool RvIsMailtoTarget(const char *target);
// A file on the author's own disk: a drive letter or a "|", and no URL
// scheme.
bool RvIsLocalFileTarget(const char *target);
// The document name of a target: the part after its last separator, where a
// separator in the first byte does not count.
const char *RvTargetDocumentName(const char *target);
