// Replays inputs through one harness without libFuzzer, with the ordinary
// compiler: every file named, and every file of every folder named (in name
// order). Folders that do not exist are passed over, so a target without past
// findings needs no empty folder; but a run that finds no input at all fails.
//   fuzz_replay_TARGET PATH...
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

std::vector<std::string> files_of(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) return {path};
  std::vector<std::string> files;
  if (DIR *dir = opendir(path.c_str())) {
    while (const dirent *entry = readdir(dir)) {
      std::string file = path + "/" + entry->d_name;
      if (entry->d_name[0] != '.' && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(file);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool replay(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    fprintf(stderr, "replay: cannot read %s\n", file.c_str());
    return false;
  }
  // As under libFuzzer the input fills a buffer of its exact size, so that
  // reading past its end is caught under AddressSanitizer.
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    for (const std::string &file : files_of(argv[i])) {
      // Named on standard error first, so that a crash shows which input.
      fprintf(stderr, "replay: %s\n", file.c_str());
      if (!replay(file)) return 1;
      ++count;
    }
  }
  fprintf(stderr, "replay: %d inputs\n", count);
  return count > 0 ? 0 : 1;
}
