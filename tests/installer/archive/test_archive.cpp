// The archive layer's pieces: header numbers and checksums, paths, and the
// "tar:" calls on small archives built here byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "installer/archive/tar.h"
#include "installer/archive/utilvfs.h"
#include "installer/archive/vfs.h"
#include "installer/archive/vfscopy.h"

namespace {

// ---- header numbers, checksums, paths ----

TEST(FromOct, ReadsWithinTheFieldOnly) {
  // One numeric header field: its bytes, the width from_oct may read, and the value expected,
  // where -1 marks a refused field.
  struct Case {
    const char *field;
    int digits;
    int64_t value;
  } cases[] = {
      {"0000644\0", 8, 0644},
      {"  755 \0\0", 8, 0755},         // leading blanks, blank after
      {"00000001234", 11, 01234},      // digits fill the field
      {"12345678", 4, 01234},          // stops at the field's end
      {"\0\0\0\0", 4, 0},              // empty
      {"        ", 8, -1},             // blanks only
      {"0644x\0\0\0", 8, -1},          // garbage after the digits
      {"9\0\0\0", 4, -1},              // not octal
      {"-1\0\0", 4, -1},
  };
  // Streaming c.field prints it only up to its first NUL byte, so the all-NUL case shows as blank
  // in a failure message.
  for (const Case &c : cases) EXPECT_EQ(from_oct(c.digits, c.field), c.value) << c.field;
}

TEST(TarNumber, OctalAndBase256) {
  int64_t v = -7;
  // A lead byte of 0x80 marks the base-256 form; the remaining bytes end in 0x01 0x00, read
  // big-endian as 1*256 + 0 = 256.
  const unsigned char positive[12] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00};
  EXPECT_TRUE(tar_number(reinterpret_cast<const char *>(positive), 12, &v));
  EXPECT_EQ(v, 256);
  // Eleven 0xFF bytes and a final 0xFE are the two's-complement form of -2, the set top bit of the
  // lead byte giving the sign.
  unsigned char negative[12];
  memset(negative, 0xFF, sizeof negative);
  negative[11] = 0xFE;
  EXPECT_TRUE(tar_number(reinterpret_cast<const char *>(negative), 12, &v));
  EXPECT_EQ(v, -2);
  unsigned char huge[12] = {0x80, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // beyond 64 bits
  EXPECT_FALSE(tar_number(reinterpret_cast<const char *>(huge), 12, &v));
  // A non-octal character inside an octal field is refused as well.
  EXPECT_FALSE(tar_number("12a\0\0\0\0\0", 8, &v));
}

// Writes sum as six octal digits plus the NUL snprintf adds into the checksum field at offset 148,
// then puts a blank in its eighth byte at 155.
void set_checksum(unsigned char *record, int64_t sum) {
  snprintf(reinterpret_cast<char *>(record) + 148, 8, "%06lo", static_cast<long>(sum));
  record[155] = ' ';
}

TEST(TarChecksum, AcceptsTheUnsignedAndTheSignedSum) {
  unsigned char record[512] = {};
  memcpy(record, "caf\xc3\xa9", 5);  // bytes above 127 make the sums differ
  // Both sums count the eight checksum bytes as blanks, which is why the loop skips offsets 148 to
  // 155; the bytes 0xC3 and 0xA9 add 195 and 169 unsigned but -61 and -87 signed.
  int64_t unsigned_sum = 8 * ' ', signed_sum = 8 * ' ';
  for (int i = 0; i < 512; ++i) {
    if (i >= 148 && i < 156) continue;
    unsigned_sum += record[i];
    signed_sum += static_cast<signed char>(record[i]);
  }
  set_checksum(record, unsigned_sum);
  EXPECT_TRUE(tar_checksum_ok(record));
  set_checksum(record, signed_sum);
  EXPECT_TRUE(tar_checksum_ok(record));
  // A value one away from both accepted sums is refused.
  set_checksum(record, unsigned_sum + 1);
  EXPECT_FALSE(tar_checksum_ok(record));
}

TEST(CanonicalPath, FoldsDotsAndSlashes) {
  // A leading .. stays in a relative path but is dropped at the root, so /../a gives /a; a
  // trailing slash is removed and ./ folds to a lone dot.
  const char *cases[][2] = {
      {"/a//b/./c", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/../a", "/a"},
      {"../x.tar", "../x.tar"}, {"a/../../b", "../b"}, {"./", "."},
      {"a/b/", "a/b"},
  };
  for (auto &c : cases) EXPECT_EQ(canonical_path(c[0]), c[1]) << c[0];
}

TEST(ArchiveSuffix, TheSevenSuffixes) {
  // Matching is on exact bytes: .tar.z and .tar.Z are both listed, yet a.TAR is refused.
  for (const char *yes : {"a.tar", "a.tgz", "a.tar.gz", "a.taz", "a.tpz", "a.tar.z", "a.tar.Z"})
    EXPECT_TRUE(ends_with_archive_suffix(yes, strlen(yes))) << yes;
  for (const char *no : {"a.TAR", "a.tar.bz2", "a.gz", "tar", "a.tarx"})
    EXPECT_FALSE(ends_with_archive_suffix(no, strlen(no))) << no;
}

// ---- the layer on built archives ----

struct Member {
  std::string name;
  char type;
  std::string body;
  // link is the target name written into the header's link field, read for type '1' and '2'
  // members; mode is written in octal.
  std::string link;
  unsigned mode;
};

// Builds one 512-byte header: name, mode, uid, gid, size and mtime as octal text at offsets 0 to
// 136, the type at 156, the link name at 157 and the magic at 257; names and link targets longer
// than 100 bytes are cut.
std::string header(const Member &m) {
  std::string h(512, '\0');
  memcpy(&h[0], m.name.data(), std::min<size_t>(m.name.size(), 100));
  snprintf(&h[100], 8, "%07o", m.mode);
  snprintf(&h[108], 8, "%07o", 0);
  snprintf(&h[116], 8, "%07o", 0);
  snprintf(&h[124], 12, "%011lo", static_cast<unsigned long>(m.body.size()));
  // Every member gets the mtime 1234567890, which the stat test later reads back.
  snprintf(&h[136], 12, "%011o", 1234567890);
  h[156] = m.type;
  memcpy(&h[157], m.link.data(), std::min<size_t>(m.link.size(), 100));
  memcpy(&h[257], "ustar  \0", 8);
  // The checksum goes in last, summed over the finished header with its own field counted as eight
  // blanks.
  set_checksum(reinterpret_cast<unsigned char *>(&h[0]), [&] {
    int64_t sum = 8 * ' ';
    for (int i = 0; i < 512; ++i)
      if (i < 148 || i >= 156) sum += static_cast<unsigned char>(h[i]);
    return sum;
  }());
  return h;
}

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/zel-archive-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    // Pairs with vfs_shut in TearDown, so each test runs its calls between one start and one
    // shutdown of the layer.
    vfs_init();
  }
  void TearDown() override {
    vfs_shut();
    // The whole folder goes, including everything the extraction tests wrote into it.
    ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }
  // Writes the members as an archive named name; its "tar:" path.
  static std::string tar_image(const std::vector<Member> &members) {
    std::string data;
    for (const Member &m : members) {
      data += header(m);
      data += m.body;
      // Each body is padded with zeros to the next 512-byte boundary: a 3-byte body takes 509
      // bytes, the 20003-byte body 477, and an empty body none because of the outer % 512.
      data.append((512 - m.body.size() % 512) % 512, '\0');
    }
    // Two zero records end the archive; the inflation test allows these 1024 bytes to go unread.
    data.append(1024, '\0');
    return data;
  }
  std::string archive(const std::string &name, const std::vector<Member> &members) {
    const std::string data = tar_image(members);
    const std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    // The tar: prefix sends the path through the archive layer; tests that call tar_files strip
    // these four characters with substr(4).
    return "tar:" + path;
  }
  // The members gzip-compressed; the archive's path (not a layer path).
  std::string gzip_archive(const std::string &name, const std::vector<Member> &members) {
    const std::string data = tar_image(members);
    const std::string path = dir_ + "/" + name;
    // wb1 asks zlib for its fastest level; the tests only need a valid gzip stream.
    gzFile gz = gzopen(path.c_str(), "wb1");
    EXPECT_NE(gz, nullptr);
    EXPECT_EQ(gzwrite(gz, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    gzclose(gz);
    return path;
  }
  std::string folder(const std::string &name) {
    const std::string path = dir_ + "/" + name;
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    return path;
  }
  std::vector<std::string> list(const std::string &path) {
    std::vector<std::string> names;
    // A negative handle means the path could not be opened as a folder, and the list comes back
    // empty.
    const int dir = mc_opendir(path.c_str());
    if (dir < 0) return names;
    while (const vfs_dirent *e = mc_readdir(dir)) names.push_back(e->d_name);
    mc_closedir(dir);
    return names;
  }
  std::string dir_;
};

// The members cover a folder, a 20003-byte file spanning many records, symbolic links inside the
// archive, one to an absolute path, one above the archive, one dangling, a loop of two, a hard
// link, and a folder whose own name ends in .tar.
const std::vector<Member> kTree = {
    {"d/", '5', "", "", 0755},
    {"d/z", '0', "zed", "", 0644},
    {"d/a", '0', std::string(20000, 'a') + "end", "", 0600},
    {"top", '0', "", "", 0644},
    {"d/to_a", '2', "", "a", 0777},
    {"d/to_d", '2', "", "../d", 0777},
    {"abs", '2', "", "/etc/passwd", 0777},
    {"out", '2', "", "../outside", 0777},
    {"gone", '2', "", "missing", 0777},
    {"loop1", '2', "", "loop2", 0777},
    {"loop2", '2', "", "loop1", 0777},
    {"hard", '1', "", "d/z", 0644},
    {"old.tar/inner", '0', "in", "", 0644},
};

TEST_F(LayerTest, DirectoriesListDotsThenMembersInArchiveOrder) {
  const std::string tar = archive("t.tar", kTree);
  // Listing gives . and .. first, then the members of d in the order they were written, not
  // sorted.
  EXPECT_EQ(list(tar + "/d"), (std::vector<std::string>{".", "..", "z", "a", "to_a", "to_d"}));
  // The root holds d, top, abs, out, gone, loop1, loop2, hard and old.tar, nine names which with
  // the two dots make 11.
  EXPECT_EQ(list(tar).size(), 11u);
  // old.tar inside the archive is listed as an ordinary folder, not opened as a nested archive.
  EXPECT_EQ(list(tar + "/old.tar"), (std::vector<std::string>{".", "..", "inner"}));
}

TEST_F(LayerTest, ReadsMembersInPieces) {
  const std::string tar = archive("t.tar", kTree);
  const int h = mc_open((tar + "/d/to_a").c_str(), O_RDONLY);  // through a link
  // No other handle is open in this test, so this first open gets kVfsFirstHandle.
  ASSERT_EQ(h, kVfsFirstHandle);
  std::string got;
  char buffer[4096];
  ssize_t n;
  while ((n = mc_read(h, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  // A read of 0 marks the end once the 20003 bytes have come in 4096-byte pieces: four full pieces
  // and a last one of 3619.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, std::string(20000, 'a') + "end");
  EXPECT_EQ(mc_close(h), 0);
  // Closing the same handle twice fails the second time.
  EXPECT_EQ(mc_close(h), -1);
}

TEST_F(LayerTest, OpenRefusesDirectoriesAndWriting) {
  const std::string tar = archive("t.tar", kTree);
  // Each case is a path and open flags with the errno mc_open must leave when it returns -1; to_d
  // resolves to d and so counts as a folder, any write or create flag gives EROFS, and a path
  // through the file top gives ENOTDIR.
  struct {
    std::string path;
    int flags, error;
  } cases[] = {
      {tar + "/d", O_RDONLY, EISDIR},
      {tar + "/d/to_d", O_RDONLY, EISDIR},
      {tar + "/top", O_WRONLY, EROFS},
      {tar + "/top", O_RDONLY | O_CREAT, EROFS},
      {tar + "/nothing", O_RDONLY, ENOENT},
      {tar + "/top/below", O_RDONLY, ENOTDIR},
  };
  for (auto &c : cases) {
    // errno is cleared so a value left by an earlier case cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(mc_open(c.path.c_str(), c.flags), -1) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
}

TEST_F(LayerTest, StatFollowsLinksInsideTheArchiveOnly) {
  const std::string tar = archive("t.tar", kTree);
  struct stat st;
  // The hard link reports the data of d/z: a regular file of 3 bytes with the header's mtime.
  ASSERT_EQ(mc_stat((tar + "/hard").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 3);
  EXPECT_EQ(st.st_mtime, 1234567890);
  ASSERT_EQ(mc_stat((tar + "/d/to_d").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // mc_lstat does not follow the last link, so to_d shows as a link where mc_stat showed the
  // folder.
  ASSERT_EQ(mc_lstat((tar + "/d/to_d").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  struct {
    const char *member;
    int error;
  } refused[] = {{"/abs", EXDEV}, {"/out", EXDEV}, {"/gone", ENOENT}, {"/loop1", ELOOP}};
  for (auto &c : refused) {
    errno = 0;
    EXPECT_EQ(mc_stat((tar + c.member).c_str(), &st), -1) << c.member;
    EXPECT_EQ(errno, c.error) << c.member;
  }
}

TEST_F(LayerTest, ArchivePathNeedsASuffix) {
  archive("t.tar", kTree);
  // The same bytes under the name t.bin make the tar: path unusable, so an archive is recognised
  // by its suffix, not its content.
  ASSERT_EQ(rename((dir_ + "/t.tar").c_str(), (dir_ + "/t.bin").c_str()), 0);
  struct stat st;
  EXPECT_EQ(mc_stat(("tar:" + dir_ + "/t.bin").c_str(), &st), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(mc_opendir(("tar:" + dir_ + "/t.bin/d").c_str()), -1);
}

TEST_F(LayerTest, ArchivePathIsCanonicalised) {
  const std::string tar = archive("t.tar", kTree);
  struct stat a, b;
  ASSERT_EQ(mc_stat((tar + "/top").c_str(), &a), 0);
  // The same archive reached through a doubled slash, a dot and x/.. must report the device and
  // inode numbers of the plain path.
  ASSERT_EQ(mc_stat(("tar:" + dir_ + "//./x/../t.tar/top").c_str(), &b), 0);
  EXPECT_EQ(a.st_dev, b.st_dev);  // the same cached archive
  EXPECT_EQ(a.st_ino, b.st_ino);
}

TEST_F(LayerTest, HundredHandlesNumberedFromThree) {
  const std::string tar = archive("t.tar", kTree);
  std::vector<int> handles;
  // kVfsHandles opens of one member fill the table; numbered from 3, the hundredth handle is 102.
  for (int i = 0; i < kVfsHandles; ++i) handles.push_back(mc_open((tar + "/top").c_str(), O_RDONLY));
  EXPECT_EQ(handles.front(), 3);
  EXPECT_EQ(handles.back(), 102);
  // One handle more ends the process with exit code 1 and that message, so EXPECT_EXIT runs the
  // call in a child process.
  EXPECT_EXIT(mc_opendir(tar.c_str()), ::testing::ExitedWithCode(1), "No more virtual file handles");
  // Freeing handle 50 lets the next open get exactly that number back.
  mc_close(50);
  EXPECT_EQ(mc_opendir(tar.c_str()), 50);
}

TEST_F(LayerTest, AMemberThatCannotBeOpenedStopsTheCopy) {
  const std::string tar = archive("t.tar", kTree);
  const std::string out = dir_ + "/x";
  // A member that cannot be opened makes copy_vfs_file exit with status 1, and no destination file
  // is left behind.
  EXPECT_EXIT(copy_vfs_file((tar + "/nothing").c_str(), out.c_str()), ::testing::ExitedWithCode(1),
              "");
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// ---- extraction ----

std::string read_file(const std::string &path) {
  // Returns <missing> when the file cannot be opened, so a comparison tells a missing file from an
  // empty one.
  std::string data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
  fclose(f);
  return data;
}

// Whatever order the copy goes in, a gzip archive is inflated once to be
// indexed and once to be copied, never again from its start for a member.
TEST_F(LayerTest, GzipArchivesAreInflatedTwiceAtMost) {
  // 2 << 20 bytes is 2 MiB, far larger than the members around it.
  const std::string large(2 << 20, 'L');
  std::vector<Member> interleaved, package;
  // Forty folders with one file each, a large member, a second file in each.
  for (int i = 0; i < 40; ++i) interleaved.push_back({"f" + std::to_string(i) + "/a", '0', "first", "", 0644});
  interleaved.push_back({"large", '0', large, "", 0644});
  for (int i = 0; i < 40; ++i) interleaved.push_back({"f" + std::to_string(i) + "/b", '0', "second", "", 0644});
  // As in a package of software: links to files met earlier, after a large one.
  package.push_back({"lib/libz.so.1.2", '0', std::string(300000, 'z'), "", 0755});
  package.push_back({"share/big", '0', large, "", 0644});
  // Each pass adds a symbolic link to libz.so.1.2 in lib and a hard link to it in bin, all after
  // the 2 MiB member.
  for (int i = 0; i < 20; ++i) {
    package.push_back({"lib/libz.so." + std::to_string(i), '2', "", "libz.so.1.2", 0777});
    package.push_back({"bin/tool" + std::to_string(i), '1', "", "lib/libz.so.1.2", 0755});
  }
  const struct {
    const char *name;
    const std::vector<Member> &members;
  } cases[] = {{"interleaved", interleaved}, {"package", package}};
  for (const auto &c : cases) {
    const std::string gz = gzip_archive(std::string(c.name) + ".tgz", c.members);
    const std::string out = folder(c.name);
    // tar_bytes_inflated is a running total, so the difference across one call counts only that
    // extraction.
    const int64_t before = tar_bytes_inflated();
    EXPECT_EQ(tar_files(gz.c_str(), out.c_str()), 0) << c.name;
    const int64_t inflated = tar_bytes_inflated() - before;
    // size is the uncompressed image; one full inflation to index and one to copy add up to at
    // most 2 * size.
    const int64_t size = static_cast<int64_t>(tar_image(c.members).size());
    EXPECT_GE(inflated, size - 1024) << c.name;  // all of it up to the end-of-archive blocks
    EXPECT_LE(inflated, 2 * size) << c.name;
  }
  EXPECT_EQ(read_file(dir_ + "/interleaved/f39/b"), "second");
  // Reading through the symbolic link gives the 300000 bytes of its target.
  EXPECT_EQ(read_file(dir_ + "/package/lib/libz.so.19"), std::string(300000, 'z'));
  struct stat tool, lib;
  ASSERT_EQ(stat((dir_ + "/package/bin/tool7").c_str(), &tool), 0);
  ASSERT_EQ(stat((dir_ + "/package/lib/libz.so.1.2").c_str(), &lib), 0);
  // tool7 and libz.so.1.2 share an inode, so the hard link member was made as a real hard link.
  EXPECT_EQ(tool.st_ino, lib.st_ino);
}

TEST_F(LayerTest, ResultsTellWhatWasLeftOutAndWhatWentWrong) {
  // whole extracts fully; some has a member climbing with ../ and a dangling link, the two members
  // that are left out.
  const std::string whole = archive("whole.tar", {{"a", '0', "1", "", 0644}, {"b", '0', "2", "", 0644}});
  const std::string some = archive("some.tar", {{"a", '0', "1", "", 0644},
                                                {"../up", '0', "2", "", 0644},
                                                {"gone", '2', "", "nowhere", 0777}});
  std::string cut = tar_image({{"a", '0', "1", "", 0644}, {"b", '0', std::string(2000, 'b'), "", 0644}});
  // Cutting to three records and 100 bytes keeps a's header and body and b's header, but only 100
  // of b's 2000 bytes.
  cut.resize(512 * 3 + 100);
  const std::string cut_path = dir_ + "/cut.tar";
  FILE *f = fopen(cut_path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(cut.data(), 1, cut.size(), f);
  fclose(f);
  // Status 0 means every member was written, 1 that some were left out, -2 that the archive
  // failed; the fault text names the cause.
  const struct {
    std::string archive;
    int status, left_out;
    std::string fault;
  } cases[] = {
      {whole.substr(4), 0, 0, ""},
      {some.substr(4), 1, 2, "2 members of " + some.substr(4) + " left out"},
      {cut_path, -2, 0, cut_path + ": unexpected end of archive in member b"},
      {dir_ + "/missing.tar", -2, 0, "Couldn't open tar archive " + dir_ + "/missing.tar"},
  };
  for (const auto &c : cases) {
    // &c - cases is the case's index, giving each case its own out folder.
    const std::string out = folder("out" + std::to_string(&c - cases));
    EXPECT_EQ(tar_files(c.archive.c_str(), out.c_str()), c.status) << c.archive;
    // After the case with two left out, the next case expects 0 and a new fault text, so each call
    // replaces the count and text of the one before.
    EXPECT_EQ(tar_files_left_out(), c.left_out) << c.archive;
    EXPECT_EQ(tar_files_fault(), c.fault) << c.archive;
  }
}

// The progress callback runs between two members: the tests swap a folder of
// the destination for a link to the outside there.
std::string g_swap_folder, g_swap_outside;

// Acts only once: it moves the destination's sub folder aside, puts a link to the outside folder
// in its place and clears g_swap_folder so later calls return at once.
void swap_folder_for_link(const char *) {
  if (g_swap_folder.empty()) return;
  const std::string moved = g_swap_folder + ".moved";
  EXPECT_EQ(rename(g_swap_folder.c_str(), moved.c_str()), 0);
  EXPECT_EQ(symlink(g_swap_outside.c_str(), g_swap_folder.c_str()), 0);
  g_swap_folder.clear();
}

TEST_F(LayerTest, AFolderSwappedForALinkDuringTheCopyLeadsNowhere) {
  std::vector<Member> near = {{"sub/a", '0', "a", "", 0644}, {"sub/b", '0', "b", "", 0644}};
  // Between the two files of sub, enough other folders that sub is no
  // longer held open when its second file comes.
  std::vector<Member> far = {{"sub/a", '0', "a", "", 0644}};
  // Forty other folders come between the two files of sub.
  for (int i = 0; i < 40; ++i) far.push_back({"other" + std::to_string(i) + "/x", '0', "x", "", 0644});
  far.push_back({"sub/b", '0', "b", "", 0644});
  const struct {
    const char *name;
    const std::vector<Member> &members;
  } cases[] = {{"near", near}, {"far", far}};
  // The callback serves both cases and is cleared at the end so it does not reach later tests.
  tar_set_progress(swap_folder_for_link);
  for (const auto &c : cases) {
    const std::string out = folder(std::string("out-") + c.name);
    const std::string outside = folder(std::string("outside-") + c.name);
    const std::string tar = archive(std::string(c.name) + ".tar", c.members).substr(4);
    // Set before tar_files so the swap happens at the first progress call, between sub/a and
    // sub/b.
    g_swap_folder = out + "/sub";
    g_swap_outside = outside;
    EXPECT_EQ(tar_files(tar.c_str(), out.c_str()), 0) << c.name;
    EXPECT_TRUE(g_swap_folder.empty()) << c.name;  // the swap happened
    // Neither file may reach the outside folder through the link.
    EXPECT_EQ(read_file(outside + "/a") + read_file(outside + "/b"), "<missing><missing>") << c.name;
    // b may land in a freshly made sub or in the moved folder; either is accepted as long as it
    // holds b.
    const std::string b = read_file(out + "/sub/b") == "b" ? out + "/sub/b" : out + "/sub.moved/b";
    EXPECT_EQ(read_file(b), "b") << c.name;
  }
  tar_set_progress(nullptr);
}

}  // namespace
