#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lister/lister.h"

namespace {

// Paths that are not documents write no cells, and none of them waits: a pipe
// in place of a listed file must not block the listing.
TEST(SummaryCells, NonDocumentsWriteNothingAndNeverWait) {
  char folder[] = "/tmp/zel-lister-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string pipe = std::string(folder) + "/pipe.jdx";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const std::string missing = std::string(folder) + "/missing.jdx";
  for (const char *path : {pipe.c_str(), missing.c_str(), static_cast<const char *>(folder),
                           static_cast<const char *>(nullptr)}) {
    testing::internal::CaptureStdout();
    RvOutPutHeaderInfo(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << (path != nullptr ? path : "(null)");
  }
  unlink(pipe.c_str());
  rmdir(folder);
}

}  // namespace
