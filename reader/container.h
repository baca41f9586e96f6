// The document container: signature, header sections, body and trailing blocks.
#pragma once
#include <cstdio>

#include "reader/records.h"

// Per-conversion document record, shared with the writer.
struct JDXMLInfo {
  int version = 0;  // 20, 21 or 30; 0 until known
  int refused = 0;
  int compressed = 0;
  unsigned short infoLength = 0;
  // Hyperlink buttons met in the body: each takes one entry of the hypertext
  // table, so no more entries than this are ever kept.
  long buttonCount = 0;
};
extern JDXMLInfo *JdxmlInfo;

// Switches of the reader (1 = on).
extern int OutPutRearInfo;           // interpret the trailing blocks of 3.0 documents
extern int ScanHyperTextInfo;        // load the hypertext table
extern int RvOutPutEmbeddedPicture;  // hand embedded pictures to SaveEmbPicFile

// The hypertext table, built by the scan pass and read by the writer.
extern HyperTextEntry *ExternGlobalHyperText;
extern int ExternGlobalHyperTextNumber;
void RvFreeHyperText();

// Version code (20, 21, 30) of a 30-byte signature, 0 when it is none of them.
int RvJdxVersion(const unsigned char *signature);

// Converts one open document stream, positioned at its start, by calling the
// writer. Returns 1 on success, 0 on failure.
int ConvertJdx2JDXML(FILE *stream);
