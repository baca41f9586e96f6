// tar-extract ARCHIVE DEST: unpacks a tar archive as the installer's copy
// jobs do, printing the path of every file it writes. Ends with what
// tar_files says: 0 when every member was written; 1 when members were left
// out (each named on standard error); 254 (-2) when the archive cannot be
// read or is damaged, or a file cannot be written.
#include <cstdio>

#include "installer/archive/vfscopy.h"

namespace {

void print_progress(const char *destination) { printf("%s\n", destination); }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s ARCHIVE DEST\n", argv[0]);
    return 2;
  }
  tar_set_progress(print_progress);
  return tar_files(argv[1], argv[2]);
}
