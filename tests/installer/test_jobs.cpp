// The installer's job logic without a display: the history stack, the
// message tables, the directory checks, the archive list, the style file
// and the uninstall walk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "installer/Lists.h"
#include "installer/jobs.h"
#include "installer/hangul/johab.h"
#include "installer/hangul/zelout.h"
#include "installer/messages.h"

namespace {

// Collects the list's elements in traverse order; the callback returns 1 each time so the walk
// goes on to the end, while a zero return would stop it, as the traverse check further down shows.
std::vector<int> Values(const Lists<int>& list) {
  std::vector<int> values;
  list.traverse([&](int v) { values.push_back(v); return 1; });
  return values;
}

// pop returns 1 and writes the top element into its argument, so three pushes come back as 3, 2,
// 1; on an empty stack it returns 0 and leaves the argument untouched, here still 42.
TEST(Stacks, PopReturnsTheLastPushedAndLeavesTheTargetAloneWhenEmpty) {
  Stacks<int> history;
  for (int job : {1, 2, 3}) history.push(job);
  int job = 0;
  for (int expected : {3, 2, 1}) {
    EXPECT_EQ(history.pop(job), 1);
    EXPECT_EQ(job, expected);
  }
  job = 42;
  EXPECT_EQ(history.pop(job), 0);
  EXPECT_EQ(job, 42);
  EXPECT_TRUE(history.isEmpty());
}

TEST(Lists, Operations) {
  Lists<int> list;
  int v = -1;
  // On an empty list head and removeTail both return 0.
  EXPECT_EQ(list.head(v), 0);
  EXPECT_EQ(list.removeTail(), 0);
  list.append(2);
  list.prepend(1);
  list.insertAtTail(3);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.length(), 3u);
  list.append(list);  // appending a list to itself ends
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 1, 2, 3}));
  // remove takes out only the first match, so 1,2,3,1,2,3 becomes 1,3,1,2,3, and removeTail then
  // drops the last 3, giving 1,3,1,2; an absent value returns 0.
  EXPECT_EQ(list.remove(2), 1);
  EXPECT_EQ(list.remove(9), 0);
  EXPECT_EQ(list.removeTail(), 1);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 1, 2}));
  // next and prev look around the first element equal to the key: after the 3 comes 1 and before
  // it 1; the 2 is the tail, so next fails, and the first 1 is the head, so prev fails.
  EXPECT_TRUE(list.next(3, v) && v == 1);
  EXPECT_TRUE(list.prev(3, v) && v == 1);
  EXPECT_FALSE(list.next(2, v));
  EXPECT_FALSE(list.prev(1, v));
  EXPECT_TRUE(list.tail(v) && v == 2);
  EXPECT_TRUE(list.isElement(3));
  EXPECT_FALSE(list.isElement(7));
  // The count of 2 covers both elements visited, the 1 and the 3 whose callback returned 0.
  EXPECT_EQ(list.traverse([](int x) { return x != 3; }), 2u);  // stops at the 3
  // The copy has its own elements: removing its head leaves list unchanged, assignment makes them
  // equal again, and clearing list later leaves the copy's four elements.
  Lists<int> copy = list;
  EXPECT_TRUE(copy == list);
  copy.removeHead(v);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(copy != list);
  copy = list;
  EXPECT_TRUE(copy == list);
  list.clear();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(copy.length(), 4u);
}

TEST(Messages, LineCountsAndJohabTexts) {
  // Each table is a null-terminated array of lines; GetMessageLine counts the lines before the
  // null, so a table holding only the terminator gives 0.
  const struct { const char** table; int lines; } cases[] = {
      {F_Win_txt, 9}, {Second_txt, 8}, {Select_Item_txt, 1}, {DirExist_txt, 2}, {EndInstall_txt, 7},
      {INSTALL_CGI_TXT, 6}, {CGI_END_TXT, 5}, {DelDirectory_Ok_txt, 1}};
  for (const auto& c : cases) EXPECT_EQ(GetMessageLine(c.table), c.lines);
  const char* empty[] = {nullptr};
  EXPECT_EQ(GetMessageLine(empty), 0);

  // The UTF-8 texts are saved before conversion so that each converted line can be turned back and
  // compared.
  std::vector<std::string> utf8;
  for (int t = 0; t < kMessageTableCount; ++t)
    for (const char** line = kMessageTables[t].lines; *line; ++line) utf8.push_back(*line);
  // MessagesToJohab rewrites the tables in place; the second call must change nothing, or the
  // round trip below would fail on text converted twice.
  MessagesToJohab();
  MessagesToJohab();  // once only
  EXPECT_EQ(johab::BytesToUtf8(kDialogTitle), "설치관리자");
  // Every character of every table has a Johab code: the texts come back.
  size_t i = 0;
  for (int t = 0; t < kMessageTableCount; ++t)
    for (const char** line = kMessageTables[t].lines; *line; ++line, ++i)
      EXPECT_EQ(johab::BytesToUtf8(*line), utf8[i]) << kMessageTables[t].name;
  EXPECT_EQ(johab::BytesToUtf8(CGI_END_TXT[3]), "  FTP : ftp.example.org (192.0.2.10)");
}

// Gives each test a fresh directory made by mkdtemp under ZEL_TEST_TMP and removes it with rm -rf
// afterwards, so tests never see each other's files.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base directory may already exist, so the result of mkdir is not checked; only a failed
    // mkdtemp stops the test.
    mkdir(ZEL_TEST_TMP, 0755);
    std::string pattern = std::string(ZEL_TEST_TMP) + "/jobs.XXXXXX";
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so pattern holds the created
    // name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string Read(const std::string& path) {
    std::ostringstream out;
    out << std::ifstream(path).rdbuf();
    return out.str();
  }
  std::string dir_;
};

// StripOneTrailingSlash removes at most one slash: "/usr/jdxx//" keeps one, "/" becomes empty, and
// an empty or slashless name is unchanged.
TEST(DirectoryCheck, TrailingSlash) {
  const struct { const char* in; const char* out; } cases[] = {
      {"/usr/jdxx/", "/usr/jdxx"}, {"/usr/jdxx//", "/usr/jdxx/"}, {"/", ""}, {"", ""}, {"a", "a"}};
  for (const auto& c : cases) {
    char name[kDirNameSize];
    std::strcpy(name, c.in);
    StripOneTrailingSlash(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
}

TEST_F(Scratch, DirectoryExistsUsableAndCreated) {
  EXPECT_TRUE(DirectoryExists(dir_.c_str()));
  EXPECT_TRUE(DirectoryUsable(dir_.c_str()));
  EXPECT_FALSE(DirectoryExists(Path("new").c_str()));
  // MakeDestination reports 1 once it has created the folder, which stat then confirms; an empty
  // path is refused with 0.
  EXPECT_EQ(MakeDestination(Path("new").c_str()), 1);
  struct stat st;
  ASSERT_EQ(stat(Path("new").c_str(), &st), 0);
  EXPECT_EQ(MakeDestination(Path("missing/child").c_str()), 0);  // only the last component
  EXPECT_EQ(MakeDestination(""), 0);
}

// IsRootDirectory treats the empty name and any name that resolves to "/" as root, whether through
// ".", "..", doubled slashes or a symbolic link; a path that does not exist is not root.
TEST_F(Scratch, RootIsNeverUninstalled) {
  // The link lives in the scratch folder so that resolution through a symbolic link, with and
  // without a trailing slash, is checked.
  ASSERT_EQ(symlink("/", Path("root-link").c_str()), 0);
  const struct { std::string name; bool root; } cases[] = {
      {"", true}, {"/", true}, {"/.", true}, {"/tmp/..", true}, {"//", true},
      {Path("root-link"), true}, {Path("root-link/"), true}, {dir_, false}, {"/tmp", false}, {Path("absent"), false}};
  for (const auto& c : cases) EXPECT_EQ(IsRootDirectory(c.name.c_str()), c.root) << c.name;
}

// ArchivesFor builds full paths under the medium in extraction order: the platform's jdxx archive,
// drv, sys and lib, then the font picked by ins_font1 or ins_font2, then manual and samples when
// selected.
TEST(Archives, InOrderOfExtraction) {
  // The selection flags are globals read by ArchivesFor, so each call is preceded by the values it
  // should see.
  ins_font1 = 1, ins_font2 = 0, ins_sample = 0, ins_manual = 0;
  EXPECT_EQ(ArchivesFor(CopyJob::Suite, "/cd", "SGI"),
            (std::vector<std::string>{"/cd/jdxx/jdxx_SGI.tar", "/cd/jdxx/drv.tar", "/cd/jdxx/sys.tar",
                                      "/cd/jdxx/lib.tar", "/cd/jdxx/zelfont1.tar"}));
  ins_font1 = 0, ins_font2 = 1, ins_sample = 1, ins_manual = 1;
  EXPECT_EQ(ArchivesFor(CopyJob::Suite, "/cd", "SGI"),
            (std::vector<std::string>{"/cd/jdxx/jdxx_SGI.tar", "/cd/jdxx/drv.tar", "/cd/jdxx/sys.tar",
                                      "/cd/jdxx/lib.tar", "/cd/jdxx/zelfont2.tar", "/cd/jdxx/manual.tar",
                                      "/cd/jdxx/samples.tar"}));
  ins_font1 = 1, ins_font2 = 0, ins_sample = 0, ins_manual = 0;
  // The Cgi and Samples jobs each yield one archive under cgi/, whatever the suite flags hold.
  EXPECT_EQ(ArchivesFor(CopyJob::Cgi, "/cd", "SGI"), (std::vector<std::string>{"/cd/cgi/cgi_SGI.tar"}));
  EXPECT_EQ(ArchivesFor(CopyJob::Samples, "/cd", "SGI"), (std::vector<std::string>{"/cd/cgi/cgi_sample.tar"}));
  // A medium path too long for the archive layer is handed on whole, for
  // the layer to refuse and report, never cut and never dropped unseen.
  const std::string deep = "/" + std::string(600, 'x');
  EXPECT_EQ(ArchivesFor(CopyJob::Cgi, deep, "SGI"), (std::vector<std::string>{deep + "/cgi/cgi_SGI.tar"}));
}

// MissingArchives returns names relative to the medium, with false the suite's eight archives and
// with true the two cgi archives, keeping only those not present as regular files.
TEST_F(Scratch, MissingArchivesOfEachProduct) {
  const std::vector<std::string> suite = {"jdxx/jdxx_SGI.tar", "jdxx/drv.tar", "jdxx/sys.tar",
                                          "jdxx/lib.tar", "jdxx/zelfont1.tar", "jdxx/zelfont2.tar",
                                          "jdxx/manual.tar", "jdxx/samples.tar"};
  // Every archive the suite's selection could ask for, whatever is chosen now.
  ins_font1 = 1, ins_font2 = 0, ins_sample = 0, ins_manual = 0;
  EXPECT_EQ(MissingArchives(false, dir_, "SGI"), suite);
  EXPECT_EQ(MissingArchives(true, dir_, "SGI"), (std::vector<std::string>{"cgi/cgi_SGI.tar", "cgi/cgi_sample.tar"}));

  mkdir(Path("cgi").c_str(), 0755);
  Write(Path("cgi/cgi_SGI.tar"), "");
  mkdir(Path("cgi/cgi_sample.tar").c_str(), 0755);  // a folder is no archive
  EXPECT_EQ(MissingArchives(true, dir_, "SGI"), (std::vector<std::string>{"cgi/cgi_sample.tar"}));
  rmdir(Path("cgi/cgi_sample.tar").c_str());
  Write(Path("cgi/cgi_sample.tar"), "");
  EXPECT_TRUE(MissingArchives(true, dir_, "SGI").empty());
  // Adding the cgi archives leaves the suite's list as it was.
  EXPECT_EQ(MissingArchives(false, dir_, "SGI"), suite);
}

// write_style_dat writes to the file named by ZELCGI_STY and returns 0; DOCUMENT_ROOT and the
// HEADER path come from its argument.
TEST_F(Scratch, StyleFileHasTheTwentyLinesAndReplacesTheOldOneWhole) {
  const std::string sty = Path("zelcgi.sty");
  Write(sty, "old\n");
  setenv("ZELCGI_STY", sty.c_str(), 1);
  std::strcpy(DestDirName, "/typed/last");  // the samples folder is given, not the last typed
  // The umask is fixed at 022 so the 0644 check below holds whatever umask the runner has, and is
  // put back straight after the write.
  const mode_t mask = umask(022);
  EXPECT_EQ(write_style_dat("/srv/htdocs"), 0);
  umask(mask);
  EXPECT_EQ(Read(sty),
            "[ CGI STYLE ]\n;; document directory\nDOCUMENT_ROOT = /srv/htdocs\n;; cgi path\nCGI_PATH = /cgi-bin\n"
            ";; temperary image directory\nIMAGE_PATH = /jdx_images\n;; background image\n"
            "BACKGROUND = /jdxdoc/WHPINE.JPG\n;; background color\n#BGCOLOR = #ffffff\n#TEXT = #e6e8fa\n"
            "#LINK = #FFFF00\n#VLINK = #FFFF00\n#ALINK= #FFFF00\nHEADER = /srv/htdocs/jdxdoc/header.zel\n"
            "#FOOTER = \n#UPLOAD_PATH = \n#UPLOAD_HEADER = \n#UPLOAD_FOOTER = \n");
  struct stat st;
  ASSERT_EQ(stat(sty.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A folder where nothing can be created: -1, and no other file touched.
  setenv("ZELCGI_STY", Path("missing/zelcgi.sty").c_str(), 1);
  EXPECT_EQ(write_style_dat("/srv/htdocs"), -1);
  unsetenv("ZELCGI_STY");
  // With ZELCGI_STY unset or empty, StyleFilePath falls back to /etc/zelcgi.sty.
  EXPECT_STREQ(StyleFilePath(), "/etc/zelcgi.sty");
  setenv("ZELCGI_STY", "", 1);
  EXPECT_STREQ(StyleFilePath(), "/etc/zelcgi.sty");
  unsetenv("ZELCGI_STY");
}

// Filled by the progress callback of the uninstall test; it is global because the lambda given to
// del_progress captures nothing.
std::vector<std::string> reported;

// DeleteTree removes everything below the folder but not the folder itself, which rmdir then
// removes; links are removed as links, so the file and folder they point to outside the tree
// survive.
TEST_F(Scratch, UninstallRemovesLinksButNeverWhatTheyPointTo) {
  mkdir(Path("outside").c_str(), 0755);
  Write(Path("outside/keep.txt"), "keep");
  mkdir(Path("tree").c_str(), 0755);
  mkdir(Path("tree/sub").c_str(), 0755);
  Write(Path("tree/sub/a.txt"), "a");
  Write(Path("tree/b.txt"), "b");
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("tree/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(Path("outside/keep.txt").c_str(), Path("tree/sub/filelink").c_str()), 0);
  reported.clear();
  del_progress = [](const char* path) { reported.push_back(path); };
  EXPECT_EQ(DeleteTree(Path("tree").c_str()), 1);
  // Cleared so later tests do not record into reported.
  del_progress = nullptr;
  EXPECT_EQ(rmdir(Path("tree").c_str()), 0);  // empty now
  EXPECT_EQ(Read(Path("outside/keep.txt")), "keep");
  EXPECT_EQ(reported.size(), 5u);  // sub/a.txt, sub/filelink, sub, b.txt, dirlink
  // A folder that does not exist gives -2.
  EXPECT_EQ(DeleteTree(Path("absent").c_str()), -2);
}

// What the walk cannot remove stays, the rest goes, and the count of what
// stays is the truth the uninstall reports.
TEST_F(Scratch, UninstallLeavesWhatItCannotRemoveAndCountsIt) {
  // Nested so that the deepest paths pass the walk's 511 characters.
  std::string deep = Path("tree");
  // tree holds top.txt, six nested folders of 90-letter names, far.txt in the deepest, and sub
  // with near.txt.
  mkdir(deep.c_str(), 0755);
  Write(deep + "/top.txt", "t");
  for (int level = 0; level < 6; ++level) {
    deep += "/" + std::string(90, 'a' + level);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  Write(deep + "/far.txt", "f");
  // The scratch path plus /tree, six levels of 91 characters (546) and /far.txt: longer than 511
  // whatever the scratch path is.
  ASSERT_GT(deep.size() + 8, 511u);
  mkdir(Path("tree/sub").c_str(), 0755);
  Write(Path("tree/sub/near.txt"), "n");

  // CountEntries counts everything below the folder, not the folder: top.txt, six folders,
  // far.txt, sub and near.txt make 10.
  EXPECT_EQ(CountEntries(Path("tree").c_str()), 10);
  // DeleteTree still returns 1 when some entries stay.
  EXPECT_EQ(DeleteTree(Path("tree").c_str()), 1);
  // Left: the folders down to the one whose entry is too long, and it.
  std::string remaining = Path("tree");
  // Counts how many of the six levels survived.
  long folders = 0;
  for (int level = 0; level < 6; ++level) {
    remaining += "/" + std::string(90, 'a' + level);
    struct stat st;
    if (stat(remaining.c_str(), &st) == 0) ++folders;
  }
  EXPECT_GT(folders, 0);
  EXPECT_EQ(CountEntries(Path("tree").c_str()), folders + 1);  // and far.txt
  EXPECT_NE(access(Path("tree/top.txt").c_str(), F_OK), 0);
  EXPECT_NE(access(Path("tree/sub").c_str(), F_OK), 0);

  // A missing path and a regular file both count 0.
  EXPECT_EQ(CountEntries(Path("absent").c_str()), 0);
  Write(Path("file"), "x");
  EXPECT_EQ(CountEntries(Path("file").c_str()), 0);
}

// Every byte is 8 pixels wide here, so the 64-pixel width in the wrap test holds 8 characters.
int EightPixels(unsigned char) { return 8; }

// At 8 characters a line, "/abcdefgh/ijklmnop" (18) breaks 8, 8, 2; when the text is longer than
// its lines hold, the first line keeps the start and the rest take "..." and the end: 27
// characters on 3 lines become 8 from the start, then "..." and the last 13, and on one line "..."
// and the last 5; each of the four bytes that are not printable ASCII becomes "?".
TEST(Messages, OutsideTextWrapsAndKeepsItsEnds) {
  const struct {
    std::string text;
    int lines;
    std::vector<std::string> out;
  } cases[] = {
      {"", 4, {}},
      {"/short", 4, {"/short"}},
      {"/abcdefgh/ijklmnop", 4, {"/abcdefg", "h/ijklmn", "op"}},
      // Too long for its lines: the start, then "..." and the end.
      {"/abcdefghijklmnopqrstuvwxyz", 3, {"/abcdefg", "...nopqr", "stuvwxyz"}},
      {"/abcdefghijklmnopqrstuvwxyz", 1, {"...vwxyz"}},
      // Not printable ASCII: never half a character on a line.
      {"/t\xeb\x8f\x84\n", 4, {"/t????"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, 64, c.lines, EightPixels), c.out) << c.text;
}

TEST(Messages, RunTimeMessagesFitTheirDialog) {
  // The Hangul setup must succeed before HanGetTextWidth can measure lines.
  ASSERT_EQ(InitHanDll(), 1);
  MessagesToJohab();
  // A medium path of over 200 characters, for which only the first line of the message is checked.
  const std::string deep = "/" + std::string(200, 'd') + "/cgi/cgi_SGI.tar";
  const struct {
    const char* name;
    MessageText message;
    std::vector<std::string> starts;  // the first lines, in UTF-8
  } cases[] = {
      {"missing", MissingArchivesMessage("/tmp/empty", {"cgi/cgi_SGI.tar", "cgi/cgi_sample.tar"}),
       {"설치할 파일을 찾을 수 없습니다.", "찾아본 디렉토리:", "  /tmp/empty", "없는 파일:", "  cgi/cgi_SGI.tar",
        "  cgi/cgi_sample.tar", ""}},
      {"left out", CopyFaultMessage("/cd/cgi/cgi_SGI.tar", 1, 3, "3 members left out"),
       {"압축 파일을 다 풀지 못했습니다.", "  /cd/cgi/cgi_SGI.tar", "풀지 못한 파일: 3개", "  3 members left out", ""}},
      {"unreadable", CopyFaultMessage(deep, -2, 0, "Couldn't open tar archive"),
       {"압축 파일을 풀지 못했습니다."}},
      {"left behind", LeftBehindMessage("/usr/jdxx", 12),
       {"JDX/X 디렉토리를 다 제거하지 못했습니다.", "  /usr/jdxx", "남은 항목: 12개"}},
  };
  for (const auto& c : cases) {
    MessageText message = c.message;
    const char** table = message.table();
    // lines() must match the count of the null-terminated table that table() returns.
    ASSERT_EQ(GetMessageLine(table), message.lines()) << c.name;
    for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_EQ(johab::BytesToUtf8(table[i]), c.starts[i]) << c.name;
    // Every line within the message window of a 400-pixel dialog, and the
    // dialog within the screen.
    for (const char** line = table; *line; ++line)
      EXPECT_LE(HanGetTextWidth(reinterpret_cast<const unsigned char*>(*line), 1 << 20), 350) << c.name << ": " << *line;
    EXPECT_LE(20 * message.lines() + 111 + 33, 768) << c.name;
  }
  CloseHanDll();
}

// When the result is -2 the line names only the reason, without a count of members left out.
TEST(Messages, EnglishLines) {
  EXPECT_EQ(MissingArchivesLine("/tmp/empty", {"cgi/cgi_SGI.tar", "cgi/cgi_sample.tar"}),
            "installer: archives not found in /tmp/empty: cgi/cgi_SGI.tar, cgi/cgi_sample.tar\n");
  EXPECT_EQ(CopyFaultLine("/cd/a.tar", 1, 1, "x"), "installer: /cd/a.tar: not unpacked whole, 1 member left out (x)\n");
  EXPECT_EQ(CopyFaultLine("/cd/a.tar", -2, 0, "Couldn't open tar archive /cd/a.tar"),
            "installer: /cd/a.tar: not unpacked (Couldn't open tar archive /cd/a.tar)\n");
  EXPECT_EQ(LeftBehindLine("/usr/jdxx", 1), "installer: /usr/jdxx was not removed: 1 entry remains\n");
}

}  // namespace
