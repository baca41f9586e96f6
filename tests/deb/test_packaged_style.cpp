// The style file the package installs, read by the programs' own reader:
// its comment lines must not swallow a key, and the keys written with a
// leading '#' must stay out of force.
#include <gtest/gtest.h>

#include <string>

#include "cgi/style.h"

TEST(PackagedStyle, OnlyTheThreePathsAreInForce) {
  CGIStyle style;
  ASSERT_EQ(style.Load(ZEL_PACKAGED_STYLE), 0);
  const char *const keys[] = {"DOCUMENT_ROOT", "CGI_PATH", "IMAGE_PATH", "BACKGROUND",
                              "BGCOLOR",       "TEXT",     "LINK",       "VLINK",
                              "ALINK",         "HEADER",   "FOOTER",     "UPLOAD_PATH",
                              "UPLOAD_HEADER", "UPLOAD_FOOTER"};
  const std::string in_force[] = {"/var/www/html", "/zelcgi", "/jdx_images"};
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(style.Field(i), i < 3 ? in_force[i] : std::string()) << keys[i];
}
