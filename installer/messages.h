// The installer's message tables. The texts are kept here in UTF-8 and
// turned into the Johab byte strings the toolkit draws once, at start-up
// (MessagesToJohab); a table is a NULL-terminated array of lines.
#pragma once

#include <deque>
#include <string>
#include <vector>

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

// Outside text (a path, a line from the archive layer) cut into lines of
// at most max_width pixels as width_of measures each byte, at most
// max_lines of them: a longer text keeps its start and its end with "..."
// between. Bytes outside printable ASCII are shown as '?': the text is not
// Johab, and a line never ends inside a two-byte character.
std::vector<std::string> WrapText(const std::string& text, int max_width, int max_lines,
                                  int (*width_of)(unsigned char));

// A message table built at run time, for the messages that name folders,
// archives and counts. Korean lines are given in UTF-8 and kept in Johab;
// the table lives as long as the object.
class MessageText {
 public:
  // Adds a Korean line, printf-style.
  void Line(const char* utf8_format, ...) __attribute__((format(printf, 2, 3)));
  // Adds outside text, wrapped to the message window of a 400-pixel dialog.
  void Text(const std::string& text, int max_lines);
  const char** table();
  int lines() const { return static_cast<int>(lines_.size()); }

 private:
  std::deque<std::string> lines_;
  std::vector<const char*> table_;
};

// The messages themselves, each with its English line for standard error.
// The medium's folder and the archives missing from it.
MessageText MissingArchivesMessage(const std::string& folder, const std::vector<std::string>& missing);
std::string MissingArchivesLine(const std::string& folder, const std::vector<std::string>& missing);
// An archive the copy did not unpack whole: the archive layer's result
// (1 or -2), how many members it left out and what went wrong.
MessageText CopyFaultMessage(const std::string& archive, int result, int left_out, const std::string& fault);
std::string CopyFaultLine(const std::string& archive, int result, int left_out, const std::string& fault);
// A folder the uninstall could not remove, and how many entries remain in it.
MessageText LeftBehindMessage(const std::string& folder, long remaining);
std::string LeftBehindLine(const std::string& folder, long remaining);
