// The static site's link shape and names: each link of a page, as the
// writer or the lister hands it over (folder and name, escaped), against the
// relative link the exported tree needs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "exporter/static_links.h"

namespace {

struct LinkCase {
  const char *page_folder;  // the folder of the page that holds the link
  RvLinkKind kind;
  const char *dir;
  const char *name;
  const char *expected;  // null: no link
};

const LinkCase kLinks[] = {
    // A button to a document of the same folder, and to the page itself.
    {"/docs/", RvLinkKind::kDocument, "/docs/", "other.jdx", "other.jdx.html"},
    {"/docs/", RvLinkKind::kDocument, "", "/docs/a.jdx", "a.jdx.html"},
    // A picture of the picture folder, from two levels down; GIF and JPEG
    // names stay, any other gets the GIF's suffix.
    {"/docs/sub/", RvLinkKind::kPicture, "/jdx_images/", "a.jdxlogo.bmp", "../../jdx_images/a.jdxlogo.bmp.gif"},
    {"/", RvLinkKind::kPicture, "/jdx_images/", "a.jdxmark.gif", "jdx_images/a.jdxmark.gif"},
    {"/", RvLinkKind::kPicture, "/jdx_images/", "a.jdxphoto.JPG", "jdx_images/a.jdxphoto.JPG"},
    {"/", RvLinkKind::kPicture, "/jdx_images/", "a.jdxlogo", "jdx_images/a.jdxlogo.gif"},
    // Listing entries: folders open their index; nothing is deleted.
    {"/docs/", RvLinkKind::kFolder, "/docs/", "sub", "sub/index.html"},
    {"/", RvLinkKind::kFolder, "/", "docs", "docs/index.html"},
    {"/docs/", RvLinkKind::kDeletion, "/docs/", "a.jdx", nullptr},
    // Escaped names compare with the page's own folder by their bytes.
    {"/\xB9\xAE\xBC\xAD/", RvLinkKind::kDocument, "/%B9%AE%BC%AD/", "a.jdx", "a.jdx.html"},
    {"/a&b/", RvLinkKind::kDocument, "/a&amp;b/", "x.jdx", "x.jdx.html"},
    {"/a b/", RvLinkKind::kDocument, "/a%20b/", "x.jdx", "x.jdx.html"},
    // A document in another folder of the tree.
    {"/docs/a/", RvLinkKind::kDocument, "/docs/b/", "x.jdx", "../b/x.jdx.html"},
    // A first part with a colon would read as a URL scheme.
    {"/docs/", RvLinkKind::kDocument, "/docs/", "c:x.jdx", "./c:x.jdx.html"},
};

TEST(StaticLinks, RelativeToThePage) {
  RvStaticLinks links("/nowhere", "jdx_images");
  for (const LinkCase &c : kLinks) {
    links.SetFolder(c.page_folder);
    char href[512];
    int n = links.Href(c.kind, c.dir, c.name, "mode=para", nullptr, href, sizeof href);
    if (c.expected == nullptr) {
      EXPECT_EQ(n, -1) << c.name;
      EXPECT_STREQ(href, "");
    } else {
      EXPECT_EQ(n, static_cast<int>(std::string(c.expected).size())) << c.name;
      EXPECT_STREQ(href, c.expected) << c.page_folder << " " << c.dir << c.name;
    }
  }
}

TEST(StaticLinks, TooSmallABufferGivesNoLink) {
  RvStaticLinks links("/nowhere", "jdx_images");
  links.SetFolder("/");
  char href[8];
  EXPECT_EQ(links.Href(RvLinkKind::kDocument, "/docs/", "long-name.jdx", nullptr, nullptr, href, sizeof href), -1);
  EXPECT_STREQ(href, "");
}

class Files : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zel-static-links-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
  }
  void TearDown() override {
    for (const std::string &f : made_) unlink(f.c_str());
    rmdir(root_.c_str());
  }
  std::string Make(const char *name, const std::string &data) {
    std::string path = root_ + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    made_.push_back(path);
    return path;
  }
  std::string root_;
  std::vector<std::string> made_;
};

// Which files become pages, GIF pictures or copies.
TEST_F(Files, ExportKinds) {
  const std::string text = Make("notes", "plain text\n");
  const std::string binary = Make("data.bin", std::string("ab\0cd", 5));
  EXPECT_EQ(RvExportKind("a.jdx", text.c_str(), false), RvExportAs::kDocumentPage);
  EXPECT_EQ(RvExportKind("A.FRM", text.c_str(), false), RvExportAs::kDocumentPage);
  EXPECT_EQ(RvExportKind("logo.BMP", binary.c_str(), false), RvExportAs::kGif);
  EXPECT_EQ(RvExportKind("chart.pcx", binary.c_str(), false), RvExportAs::kGif);
  EXPECT_EQ(RvExportKind("mark.gif", binary.c_str(), false), RvExportAs::kCopy);
  EXPECT_EQ(RvExportKind("photo.jpeg", binary.c_str(), false), RvExportAs::kCopy);
  EXPECT_EQ(RvExportKind("notes", text.c_str(), false), RvExportAs::kTextPage);
  EXPECT_EQ(RvExportKind("data.bin", binary.c_str(), false), RvExportAs::kCopy);
  // In the picture folder every file is a picture the documents name.
  EXPECT_EQ(RvExportKind("a.jdxlogo", binary.c_str(), true), RvExportAs::kGif);
  EXPECT_EQ(RvExportedName(RvExportAs::kTextPage, "readme.txt"), "readme.txt.html");
  EXPECT_EQ(RvExportedName(RvExportAs::kGif, "logo.bmp"), "logo.bmp.gif");
  EXPECT_EQ(RvExportedName(RvExportAs::kCopy, "mark.gif"), "mark.gif");
}

// A listing's file link follows what the file becomes; a link in the tree
// that leads to a file is listed as a folder and linked as that file.
TEST_F(Files, ListingLinksFollowTheFile) {
  RvStaticLinks links(root_, "jdx_images");
  links.SetFolder("/");
  const std::string text = Make("readme.txt", "hello\n");
  const std::string binary = Make("data.bin", std::string("\0\1", 2));
  const std::string link = root_ + "/alias.txt";
  ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
  made_.push_back(link);
  char href[256];
  links.Href(RvLinkKind::kFile, "/", "readme.txt", nullptr, text.c_str(), href, sizeof href);
  EXPECT_STREQ(href, "readme.txt.html");
  links.Href(RvLinkKind::kFile, "/", "data.bin", nullptr, binary.c_str(), href, sizeof href);
  EXPECT_STREQ(href, "data.bin");
  links.Href(RvLinkKind::kFolder, "/", "alias.txt", nullptr, link.c_str(), href, sizeof href);
  EXPECT_STREQ(href, "alias.txt.html");
}

TEST(StaticLinks, UnescapeLinkText) {
  EXPECT_EQ(RvUnescapeLinkText("a%20b%2fc&amp;d&lt;&gt;&quot;%"), "a b/c&d<>\"%");
  EXPECT_EQ(RvUnescapeLinkText("%zz%4"), "%zz%4");
}

}  // namespace
