// What the installer's jobs do apart from their dialogs: the directory
// check, the list of archives, the uninstall walk and the style file.
// Nothing here touches X; the dialogs call these.
#pragma once

#include <string>
#include <vector>

constexpr int kDirNameSize = 512;
extern char DestDirName[kDirNameSize];
struct SystemData {
  char systemkind[50];
};
extern SystemData SysData;
extern int ins_font1, ins_font2, ins_sample, ins_manual;

// Copies the platform tag, "SGI", with its terminating zero.
void GetSystemType(char* systemkind);

// Removes one trailing '/' (only one).
void StripOneTrailingSlash(char* name);
// A directory counts as existing when it can be read, written or searched.
bool DirectoryExists(const char* name);
// Read, write and search permission together.
bool DirectoryUsable(const char* name);
// Creates the last component with mode 0755; 1 on success.
int MakeDestination(const char* name);
// True for an empty name and for any name that is the root directory or
// resolves to it: the uninstall refuses those.
bool IsRootDirectory(const char* name);

// The archives a copy job unpacks, in order. A path that would not fit
// the installer's path buffers is left out (never cut to another name).
enum class CopyJob { Suite, Cgi, Samples };
std::vector<std::string> ArchivesFor(CopyJob job, const std::string& cwd, const char* systemkind);

// The style file: its path (ZELCGI_STY when set and not empty), its text
// for the samples directory D, and writing it for DestDirName. Written to
// a temporary file beside it and renamed over the old one, so a failure
// never leaves the kit without a style file. -1 when it cannot be created.
const char* StyleFilePath();
std::string StyleFileText(const char* samples_dir);
int write_style_dat();

// Empties dir: directories (never followed through symbolic links) are
// emptied and removed, anything else unlinked; each path is reported to
// del_progress. Returns 1, or -2 when a directory cannot be opened.
extern void (*del_progress)(const char* path);
int DeleteTree(const char* dir);
