// The style file the package installs, read by the programs' own reader:
// its comment lines must not swallow a key, and the keys written with a
// leading '#' must stay out of force; the markup filter is stated.
#include <gtest/gtest.h>

#include <string>

#include "cgi/style.h"

TEST(PackagedStyle, OnlyThePathsAndTheMarkupFilterAreInForce) {
  CGIStyle style;
  ASSERT_EQ(style.Load(ZEL_PACKAGED_STYLE), 0);
  const char *const keys[] = {"DOCUMENT_ROOT", "CGI_PATH", "IMAGE_PATH", "BACKGROUND",
                              "BGCOLOR",       "TEXT",     "LINK",       "VLINK",
                              "ALINK",         "HEADER",   "FOOTER",     "UPLOAD_PATH",
                              "UPLOAD_HEADER", "UPLOAD_FOOTER", "HIDDEN_HTML",   "CSP"};
  const std::string in_force[] = {"/var/www/html", "/zelcgi", "/jdx_images", "", "", "", "", "",
                                  "",              "",         "",            "", "", "", "safe", ""};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(style.Field(i), in_force[i]) << keys[i];
}
