// Per-document state of the HTML writer, reset at every document start.
#pragma once

constexpr int kDepths = 20;  // nesting levels held by the per-depth arrays

extern int GlobalSaveJdxVer;
extern int GlobalParaDeep;
extern int GlobalControlDeep;
extern int GlobalSaveControlCode[kDepths];

extern int GlobalParaStyleNum[kDepths];
extern int GlobalSaveLastParaAlign[kDepths];
extern int GlobalSaveLastListDeep[kDepths];
constexpr int kListLevels = 10;  // list levels are one digit
// Whether each open list level at a depth is ordered, so it closes with its own tag.
extern bool GlobalListOrdered[kDepths][kListLevels];
extern int GlobalParaLeftMargin[kDepths];
extern int GlobalParaIndent[kDepths];
extern int GlobalParaCenterAlign[kDepths];
extern int GlobalLineInfoCount[kDepths];
extern int GlobalParaCharCount[kDepths];
extern int GlobalLineInfoStartPosCount[kDepths];

extern int GlobalCheckHyperText[kDepths];
extern int GlobalCheckIsInTable[kDepths];
extern int GlobalCheckIsInCaption[kDepths];

extern int GlobalTotalStyleNum;
extern int GlobalCheckParaStyle;
extern int GlobalParaBrTag;
extern int GlobalCheckIsInHR;
// Which element switched the output off (0: none): a control at depth k
// gives k, a caption at control depth d gives kDepths + d. Only that element
// switches it on again, so a hidden element nested in another hidden one does
// not bring the outer one's text back.
extern int GlobalCheckOffFilter;
extern int GlobalCheckInHiddenComment;

extern int GlobalSaveTableWidth;
extern int GlobalSaveTableHight;
extern int GlobalSaveTabelJdxWidth;
extern int GlobalSaveTableCapPos;
extern int GlobalSaveTableMargin;
extern int GlobalHyperTextCount;
// Per control depth: the next cell is a box's first and opens its table or link.
extern int GlobalCheckFirstTableStart[kDepths];

// One entry of the style-to-tag table.
struct StyleTag {
  char name[21];  // the style's name as stored, in the document's code
  char tag[20];   // the HTML tag chosen for it; empty when none
};
extern StyleTag *GlobalStyleTag;

void RvResetWriterState();
void RvFreeStyleTags();

// Clamps a nesting depth into the per-depth arrays.
inline int depth_index(int depth) { return depth < 0 ? 0 : depth >= kDepths ? kDepths - 1 : depth; }
