// The writer functions that the reader drives, one per document element, and
// the switches that reader and writer share. The HTML writer defines them for
// the programs; the trace writer defines them for the reader's tests. Each
// function returns nonzero to go on and 0 to stop the conversion.
#pragma once
#include <cstdio>

#include "reader/control_records.h"
#include "reader/records.h"

class cellInfoNode;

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

// Controls inside the text.
int printJdxSkipBlockCode2JDXML(unsigned short code, long length, unsigned char *chunk, int number);
int printJdxDateFormCode2JDXML(DateForm *record);
int printJdxDateCode2JDXML(DateCode *record, uint16_t *text);
int printJdxTabCtrlCode2JDXML(TabCtrl *record);
int printJdxBoxCodeStart2JDXML(TxtBox *box, int unused, unsigned *table_mode);
int printJdxBoxCodeCellNextLine2JDXML();
int printJdxBoxCodeCellStart2JDXML(cellInfoNode *cell, unsigned table_mode);
int printJdxBoxCodeCellEnd2JDXML();
int printJdxBoxCodeCaptionStart2JDXML();
int printJdxBoxCodeCaptionEnd2JDXML();
int printJdxBoxCodeEnd2JDXML();
int printJdxPictureCode2JDXML(NewPicture *v20, PictureH21 *v21, NewPicture30 *v30);
int printJdxPictureCodeData2JDXML(long length, void *data);
int printJdxLineTypeCode2JDXML(LineType *line);
int printJdxHeadEndNoteCode2JDXML(henode *record);
int printJdxHwadFootNoteCode2JDXML(fnnode *record);
int printJdxAutoNumCode2JDXML(AutoNum *record);
int printJdxPageNumPosCode2JDXML(PageNum *record);
int printJdxMailMergeCode2JDXML(MailMerge *v20, MailMerge21 *v21);
int printJdxComposeCode2JDXML(Compose *record);
int printJdxTocMarkCode2JDXML(TOC *record);
int printJdxIndexCode2JDXML(Index *record);
int printJdxOutLineCode2JDXML(OutLineCode *v20, OutLineCode21 *v21);

// Takes an embedded picture out of the document: consumes exactly length bytes
// of picture data from the stream through the record source.
int SaveEmbPicFile(char *name, long length, FILE *stream);
