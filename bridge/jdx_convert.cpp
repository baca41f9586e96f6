// jdx-convert: one JDX document into an OpenDocument text (packaged or flat)
// or into plain text. Exit status 0 when converted, 1 when converted with
// losses (each named on standard error), 2 when nothing was converted.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/odf_package.h"
#include "cgi/about.h"
#include "cgi/style.h"

namespace {

constexpr int kBadArguments = 2;

struct Arguments {
  BridgeFormat format = kFormatOdt;
  const char *output = nullptr;
  const char *document = nullptr;
  const char *pictures = nullptr;
  const char *link_extension = nullptr;
};

void usage(FILE *to) {
  fputs("usage: jdx-convert [--to odt|fodt|txt] [-o OUT] [--pictures DIR] [--link-extension EXT] DOC\n", to);
}

// Parses the command line; false after saying what is wrong.
bool parse(int argc, char **argv, Arguments *a) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const char *format = nullptr;
    if (strcmp(arg, "--to") == 0 && i + 1 < argc) {
      format = argv[++i];
    } else if (strncmp(arg, "--to=", 5) == 0) {
      format = arg + 5;
    } else if (strcmp(arg, "-o") == 0 && i + 1 < argc) {
      a->output = argv[++i];
      continue;
    } else if (strcmp(arg, "--link-extension") == 0 && i + 1 < argc) {
      a->link_extension = argv[++i];
      continue;
    } else if (strcmp(arg, "--pictures") == 0 && i + 1 < argc) {
      a->pictures = argv[++i];
      continue;
    } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      usage(stdout);
      exit(0);
    } else if (arg[0] == '-' && arg[1] != '\0') {
      fprintf(stderr, "jdx-convert: unknown option %s\n", arg);
      return false;
    } else if (a->document == nullptr) {
      a->document = arg;
      continue;
    } else {
      fprintf(stderr, "jdx-convert: one document at a time (%s)\n", arg);
      return false;
    }
    if (!BridgeFormatNamed(format, &a->format)) {
      fprintf(stderr, "jdx-convert: unknown format %s (odt, fodt or txt)\n", format);
      return false;
    }
  }
  if (a->document == nullptr) {
    usage(stderr);
    return false;
  }
  return true;
}

// As office converters do: the document's name with the format's
// extension, in the current folder.
std::string default_output(const char *document, BridgeFormat format) {
  std::string name = document;
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name + BridgeFormatExtension(format);
}

bool write_all(int fd, const std::string &data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Written under a temporary name beside the output and renamed into place,
// so that no half-written file is ever left under the output's name.
bool write_file(const std::string &path, const std::string &data, std::string *why) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    *why = strerror(errno);
    return false;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = write_all(fd, data);
  if (!ok) *why = strerror(errno);
  if (close(fd) != 0 && ok) {
    *why = strerror(errno);
    ok = false;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    *why = strerror(errno);
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

// The picture folder of the web kit, where the pages' pictures are: the
// style file's DOCUMENT_ROOT followed by IMAGE_PATH.
std::string kit_picture_folder() {
  char path[512];
  GetStyleFile(path, sizeof path);
  if (path[0] == '\0' || Style.Load(path) != 0 || Style.DOCUMENT_ROOT[0] == '\0') return "";
  return std::string(Style.DOCUMENT_ROOT) + (Style.IMAGE_PATH[0] != '\0' ? Style.IMAGE_PATH : "/tmp");
}

}  // namespace

int main(int argc, char **argv) {
  // Its own option reader answers --help.
  const int answered = RvAnswerCommandLine(argc, argv, "jdx-convert", nullptr);
  if (answered >= 0) return answered;
  Arguments a;
  if (!parse(argc, argv, &a)) return kBadArguments;
  BridgeOptions options;
  options.picture_folder = a.pictures != nullptr ? a.pictures : kit_picture_folder();
  if (a.link_extension != nullptr) options.link_extension = a.link_extension;
  std::string output;
  BridgeResult result = BridgeBuildFile(a.document, a.format, &output, options);
  for (const std::string &loss : result.losses) fprintf(stderr, "jdx-convert: %s: %s\n", a.document, loss.c_str());
  if (result.outcome == kBridgeFailed) return kBridgeFailed;
  std::string why;
  if (a.output != nullptr && strcmp(a.output, "-") == 0) {
    if (!write_all(STDOUT_FILENO, output)) {
      fprintf(stderr, "jdx-convert: standard output: %s\n", strerror(errno));
      return kBridgeFailed;
    }
    return result.outcome;
  }
  std::string path = a.output != nullptr ? a.output : default_output(a.document, a.format);
  if (!write_file(path, output, &why)) {
    fprintf(stderr, "jdx-convert: %s: %s\n", path.c_str(), why.c_str());
    return kBridgeFailed;
  }
  return result.outcome;
}
