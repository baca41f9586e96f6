// The installer's message tables. The texts are kept here in UTF-8 and
// turned into the Johab byte strings the toolkit draws once, at start-up
// (MessagesToJohab); a table is a NULL-terminated array of lines.
#pragma once

extern const char* F_Win_txt[];
extern const char* Second_txt[];
extern const char* Select_Item_txt[];
extern const char* Ask_Directory_txt[];
extern const char* DirExist_txt[];
extern const char* PermError_txt[];
extern const char* CreateDir_Error_txt[];
extern const char* Copy_Directory_txt[];
extern const char* EndInstall_txt[];
extern const char* Ask_DelDirectory_txt[];
extern const char* DelDir_Error_txt[];
extern const char* DelDirectory_txt[];
extern const char* DelDirectory_Ok_txt[];
extern const char* INSTALL_CGI_TXT[];
extern const char* CGI_PATH_TXT[];
extern const char* CGI_SAMPLE_PATH_TXT[];
extern const char* CGI_END_TXT[];

// Every table above, for converting and for the tests and benchmarks that
// render them.
struct NamedMessage {
  const char* name;
  const char** lines;
};
extern const NamedMessage kMessageTables[];
extern const int kMessageTableCount;

// Rewrites every line of every table (and the short texts below) from UTF-8
// into Johab byte strings; later calls do nothing.
void MessagesToJohab();

// Short texts drawn by the dialogs: title and the selection labels.
extern const char* kDialogTitle;
extern const char* kLabelFont1;
extern const char* kLabelFont2;
extern const char* kLabelSample;
extern const char* kLabelManual;

// Lines of a table before its NULL; 0 for an empty table.
int GetMessageLine(const char** msg);
