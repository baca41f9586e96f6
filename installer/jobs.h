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

// The archives a copy job unpacks, in order, under the medium's folder
// cwd. Paths are given whole, however long: one the archive layer cannot
// take is refused and reported by it, never cut to another name.
enum class CopyJob { Suite, Cgi, Samples };
std::vector<std::string> ArchivesFor(CopyJob job, const std::string& cwd, const char* systemkind);

// The medium's top folder: the folder the installer was started in ("."
// when its name cannot be had).
std::string MediumFolder();
// The archives of a product that are not readable files under cwd, by
// their names relative to it ("cgi/cgi_SGI.tar"). The suite's are all
// those its selection could ask for.
std::vector<std::string> MissingArchives(bool web_kit, const std::string& cwd, const char* systemkind);

// The style file: its path (ZELCGI_STY when set and not empty), its text
// for the samples directory D, and writing it for samples_dir. Written to
// a temporary file beside it and renamed over the old one, so a failure
// never leaves the kit without a style file. -1 when it cannot be created.
const char* StyleFilePath();
std::string StyleFileText(const char* samples_dir);
int write_style_dat(const char* samples_dir);

// Empties dir: directories (never followed through symbolic links) are
// emptied and removed, anything else unlinked; each path is reported to
// del_progress. What cannot be removed (or reached: a folder that cannot
// be opened, a path too long for the progress line) is left in place and
// the walk goes on. Returns 1, or -2 when dir itself cannot be opened.
extern void (*del_progress)(const char* path);
int DeleteTree(const char* dir);
// Entries left under dir, at every depth, links not followed; a folder
// that cannot be opened counts as one. 0 when dir cannot be opened.
long CountEntries(const char* dir);
