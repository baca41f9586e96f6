// The writer functions that the reader drives, one per document element, and
// the switches that reader and writer share. The HTML writer defines them for
// the programs; the trace writer defines them for the reader's tests. Each
// function returns nonzero to go on and 0 to stop the conversion.
#pragma once
#include <cstdio>

#include "reader/records.h"

// Switches of the writer, consulted by the reader.
extern int RvOutPutSummaryInfo;  // stop after the summary (lister)
extern int OutPutCharInfo;       // character shape changes produce font and size calls

int printJdxDocStart2JDXML();
int printJdxDocHeaderStartStart2JDXML();
int printJdxHeader2JDXML(jdx_v20 *header);
int printJdxSummary2JDXML(SummaryInfo *summary);
int printJdxInfoBlock2JDXML(unsigned short id, char *data);
int printJdxFontLanguageStart2JDXML(int table);
int printJdxFontName2JDXML(int index, char *name);
int printJdxFontLanguageEnd2JDXML(int table);
int printJdxStyleStart2JDXML(int count);
int printJdxStyle2JDXML(int index, char *name);
int printJdxStyleEnd2JDXML();
int printJdxCStyle2JDXML(void *shape);
int printJdxDocHeaderStartEnd2JDXML();
int printJdxDocHeaderEnd2JDXML();
int printJdxDocBodyStart2JDXML();
int printJdxDocBodyEnd2JDXML();
int printJdxDocEnd2JDXML();

int printJdxParaStartStart2JDXML();
int printJdxParaStartShortHead2JDXML(ParaHead *head);
int printJdxPStyle2JDXML(pStyleExtended *shape);
int printJdxParaStartLineInfo2JDXML(Line *line);
int printJdxParaStartEnd2JDXML();
int printJdxTextStart2JDXML();
int printJdxText2JDXML(unsigned short code);
int printJdxTextEnd2JDXML();
int printJdxControlCodeStart2JDXML(unsigned short code);
int printJdxControlCodeEnd2JDXML();
int printJdxParaEnd2JDXML();
int printJdxCharInfoOpen2JDXML(cStyleExtended *shape20, cStyleExt *shape21);
int printJdxFontInfoOpen2JDXML(cStyleExtended *shape20, cStyleExt *shape21);
int printJdxCharAttrOpen2JDXML(unsigned char attr);
int printJdxCharAttrClose2JDXML(unsigned char attr);
int printJdxFontInfoClose2JDXML();
int printJdxCharInfoClose2JDXML();

// Takes an embedded picture out of the document: consumes exactly length bytes
// of picture data from the stream through the record source.
int SaveEmbPicFile(char *name, long length, FILE *stream);
