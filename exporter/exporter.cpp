#include "exporter/exporter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cgi/style.h"
#include "cgi/tree_path.h"
#include "exporter/export_icons.h"
#include "exporter/export_jobs.h"
#include "exporter/export_pool.h"
#include "exporter/export_state.h"
#include "exporter/export_tree.h"
#include "exporter/static_links.h"
#include "writer/output.h"

namespace {

constexpr const char *kUsage = "usage: jdx-export [--para] [--jobs N] [--style FILE] [--stats] SRC OUT\n";
constexpr const char *kDefaultPictureFolder = "/jdx_images";

struct Options {
  bool para = false;
  bool stats = false;
  int jobs = 0;
  std::string style;
  std::string src, out;
};

bool parse_number(const char *text, int *value) {
  char *end = nullptr;
  errno = 0;
  long n = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 1 || n > 256) return false;
  *value = static_cast<int>(n);
  return true;
}

// Returns false, with the complaint printed, on bad arguments.
bool parse_options(int argc, char **argv, Options *o) {
  std::vector<std::string> rest;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char *name, std::string *into) {
      std::string prefix = std::string(name) + "=";
      if (a.compare(0, prefix.size(), prefix) == 0) {
        *into = a.substr(prefix.size());
        return true;
      }
      if (i + 1 >= argc) return false;
      *into = argv[++i];
      return true;
    };
    std::string v;
    if (options_end || a.empty() || a[0] != '-' || a == "-") {
      rest.push_back(a);
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--para") {
      o->para = true;
    } else if (a == "--stats") {
      o->stats = true;
    } else if (a == "--jobs" || a.compare(0, 7, "--jobs=") == 0) {
      if (!value("--jobs", &v) || !parse_number(v.c_str(), &o->jobs)) {
        fprintf(stderr, "jdx-export: --jobs takes a number from 1 to 256\n%s", kUsage);
        return false;
      }
    } else if (a == "--style" || a.compare(0, 8, "--style=") == 0) {
      if (!value("--style", &o->style) || o->style.empty()) {
        fprintf(stderr, "jdx-export: --style takes a file\n%s", kUsage);
        return false;
      }
    } else if (a == "-h" || a == "--help") {
      fputs(kUsage, stdout);
      exit(0);
    } else {
      fprintf(stderr, "jdx-export: unknown option %s\n%s", a.c_str(), kUsage);
      return false;
    }
  }
  if (rest.size() != 2) {
    fputs(kUsage, stderr);
    return false;
  }
  o->src = rest[0];
  o->out = rest[1];
  return true;
}

// The real path of a folder that may not exist yet: the real path of its
// nearest existing folder, and the rest as written, normalised.
std::string real_or_planned(const std::string &path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return "";
    absolute = std::string(cwd) + "/" + path;
  }
  absolute = RvNormalisePath(absolute.c_str());
  std::string head = absolute, tail;
  while (true) {
    char *real = realpath(head.c_str(), nullptr);
    if (real != nullptr) {
      std::string joined = std::string(real) + (tail.empty() ? "" : "/" + tail);
      free(real);
      return RvNormalisePath(joined.c_str());
    }
    std::size_t slash = head.rfind('/');
    if (slash == std::string::npos || head == "/") return absolute;
    tail = head.substr(slash + 1) + (tail.empty() ? "" : "/" + tail);
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

// ---------------------------------------------------------------------------

// Whether the outputs of an earlier run are still there: each output folder
// is read once, not each file looked up.
class Outputs {
 public:
  explicit Outputs(const std::string &out) : out_(out) {}
  bool Exists(const std::string &rel) {
    std::size_t slash = rel.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
    auto found = folders_.find(folder);
    if (found == folders_.end()) found = folders_.emplace(folder, Read(folder)).first;
    return found->second.count(rel.substr(slash == std::string::npos ? 0 : slash + 1)) != 0;
  }

 private:
  std::set<std::string> Read(const std::string &folder) {
    std::set<std::string> files;
    DIR *d = opendir((out_ + "/" + folder).c_str());
    if (d == nullptr) return files;
    while (const dirent *e = readdir(d)) {
      if (e->d_type == DT_REG) {
        files.insert(e->d_name);
      } else if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) files.insert(e->d_name);
      }
    }
    closedir(d);
    return files;
  }
  std::string out_;
  std::map<std::string, std::set<std::string>> folders_;
};

// Removes an output of an earlier run, never through a link: every folder on
// the way must be a real folder inside OUT.
bool remove_output(const std::string &out, const std::string &rel) {
  std::string path = out;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = rel.find('/', start);
    if (slash == std::string::npos) break;
    path += "/" + rel.substr(start, slash - start);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    start = slash + 1;
  }
  path += "/" + rel.substr(start);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return false;
  return unlink(path.c_str()) == 0;
}

void remove_work_folder(const std::string &work) {
  if (DIR *d = opendir(work.c_str())) {
    while (const dirent *e = readdir(d)) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink((work + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(work.c_str());
}

// What the pages' frame depends on besides their documents: the style file,
// its HEADER and FOOTER files, the rendering and the picture folder.
uint64_t page_settings(const Options &o, const std::string &style_text, const std::string &picture_folder) {
  RvHash h;
  h.Add(std::string(kExportStateHeader)).Add(static_cast<uint64_t>(o.para)).Add(picture_folder).Add(style_text);
  // The pages' own form: pages written by an earlier form are written again.
  h.Add(std::string("charset META, pictures named by their document's path, row icons"));
  for (const char *file : {Style.HEADER, Style.FOOTER}) {
    std::string text;
    if (file[0] != '\0' && RvReadFile(file, &text)) h.Add(text);
    h.Add(std::string(file));
  }
  return h.Value();
}

// Writes the listings' row icons into OUT's icon folder; an icon already
// there with the same bytes is left as it is. Returns "" or why not.
std::string write_icons(const std::string &out) {
  std::string why;
  if (!RvMakeOutputFolder(out, kIconFolder, &why)) return why;
  for (int i = 0; i < RvExportIconCount; ++i) {
    const RvIcon &icon = RvExportIcons[i];
    const std::string path = out + "/" + kIconFolder + "/" + icon.name;
    std::string there;
    if (RvReadFile(path, &there) && there == std::string(icon.bytes, icon.size)) continue;
    const std::string temp = path + ".new";
    FILE *f = fopen(temp.c_str(), "wb");
    bool ok = f != nullptr && fwrite(icon.bytes, 1, icon.size, f) == icon.size;
    if (f != nullptr && fclose(f) != 0) ok = false;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
      unlink(temp.c_str());
      return "icon " + path + " cannot be written: " + strerror(errno);
    }
  }
  return "";
}

double seconds_since(const struct timespec &start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

int RvExportMain(int argc, char **argv) {
  struct timespec started;
  clock_gettime(CLOCK_MONOTONIC, &started);
  Options o;
  if (!parse_options(argc, argv, &o)) return 2;
  if (o.jobs == 0) {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    o.jobs = cores < 1 ? 1 : cores > 256 ? 256 : static_cast<int>(cores);
  }

  // The style file: --style, else ZELCGI_STY, else none.
  if (o.style.empty() && getenv("ZELCGI_STY") != nullptr) o.style = getenv("ZELCGI_STY");
  std::string style_text;
  if (!o.style.empty()) {
    if (!RvReadFile(o.style, &style_text) || Style.Load(o.style.c_str()) != 0) {
      fprintf(stderr, "jdx-export: the style file %s cannot be read\n", o.style.c_str());
      return 2;
    }
  }

  // The trees: SRC a folder, OUT apart from it.
  std::unique_ptr<char, decltype(&free)> src_real(realpath(o.src.c_str(), nullptr), &free);
  struct stat st;
  if (!src_real || stat(src_real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "jdx-export: %s is not a folder\n", o.src.c_str());
    return 2;
  }
  const std::string src = src_real.get();
  const std::string out = real_or_planned(o.out);
  if (out.empty() || RvPathInside(out.c_str(), src.c_str())) {
    fprintf(stderr, "jdx-export: %s lies inside %s: the export would become part of its own source\n",
            o.out.c_str(), o.src.c_str());
    return 2;
  }
  if (RvPathInside(src.c_str(), out.c_str())) {
    fprintf(stderr, "jdx-export: %s lies inside %s: the export could overwrite its own source\n", o.src.c_str(),
            o.out.c_str());
    return 2;
  }
  // OUT itself is made when the folder above it exists; nothing else
  // outside it ever is.
  mkdir(out.c_str(), 0777);
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(out.c_str(), W_OK | X_OK) != 0) {
    fprintf(stderr, "jdx-export: %s is not a folder that can be written (the folder above it must exist)\n",
            o.out.c_str());
    return 2;
  }

  // The picture folder: IMAGE_PATH inside both trees (default /jdx_images).
  std::string picture_folder =
      RvNormalisePath((std::string("/") + (Style.IMAGE_PATH[0] != '\0' ? Style.IMAGE_PATH : kDefaultPictureFolder)).c_str());
  picture_folder.erase(0, 1);

  // What the converter takes from the style file and the request.
  RvSetRequestValue(Document_Root, src.c_str());
  RvSetRequestValue(CGIPath, Style.CGI_PATH[0] != '\0' ? Style.CGI_PATH : "/cgi-bin");
  RvSetRequestValue(IMAGEPath, ("/" + picture_folder).c_str());

  const uint64_t settings = page_settings(o, style_text, picture_folder);
  RvExportTree tree = RvWalkTree(src, picture_folder, settings);
  const std::string state_path = out + "/" + kStateName;
  const RvExportState old_state = RvLoadExportState(state_path);

  // What must be done: whatever is new, changed, failed last time, or whose
  // outputs are gone.
  std::vector<std::size_t> jobs;
  Outputs existing(out);
  for (std::size_t i = 0; i < tree.entries.size(); ++i) {
    const RvExportEntry &e = tree.entries[i];
    auto found = old_state.find(e.output);
    bool current = found != old_state.end() && found->second.ok && found->second.stamp == e.stamp;
    if (current) {
      for (const std::string &output : found->second.outputs)
        if (!existing.Exists(output)) current = false;
    }
    if (!current) jobs.push_back(i);
  }

  RvExportReport report(jobs.size());
  for (const RvExportProblem &p : tree.problems) report.Problem(p.rel, p.why);
  // Every folder of the export, made before the workers start. Where
  // something else is in the way nothing is written: no file of that folder
  // is exported (a link there could lead out of OUT).
  std::vector<std::string> blocked;
  for (const RvExportEntry &e : tree.entries) {
    if (e.kind != RvExportEntry::kFolder) continue;
    std::string why;
    if (!RvMakeOutputFolder(out, e.rel, &why)) {
      report.Problem(e.rel, why);
      blocked.push_back(e.rel + "/");
    }
  }
  std::vector<std::size_t> runnable;
  std::map<std::size_t, RvJobResult> not_run;
  for (std::size_t i : jobs) {
    const std::string &output = tree.entries[i].output;
    bool under = false;
    for (const std::string &b : blocked)
      if (b == "/" || output.compare(0, b.size(), b) == 0) under = true;
    if (under)
      not_run[i].problems.push_back("its folder is not exported");
    else
      runnable.push_back(i);
  }
  const std::string work = out + "/" + kWorkName;
  mkdir(work.c_str(), 0700);

  RvStaticLinks links(src, picture_folder);
  RvJobContext context{out, picture_folder, work, &links, o.para};
  const int workers = std::min<int>(o.jobs, static_cast<int>(runnable.size()));
  RvPoolResult pool = RvRunPool(tree.entries, runnable, workers, context, &report);
  pool.results.insert(not_run.begin(), not_run.end());
  remove_work_folder(work);
  const std::string icons_problem = write_icons(out);
  if (!icons_problem.empty()) report.Problem(kIconFolder, icons_problem);
  report.Finish();

  // The new state: every entry of the tree with what it wrote.
  RvExportState state;
  std::size_t exported = 0;
  for (std::size_t i = 0; i < tree.entries.size(); ++i) {
    const RvExportEntry &e = tree.entries[i];
    auto done = pool.results.find(i);
    if (done == pool.results.end()) {
      state[e.output] = old_state.at(e.output);
      continue;
    }
    RvExportRecord r;
    r.stamp = e.stamp;
    r.ok = done->second.problems.empty();
    r.outputs = done->second.outputs;
    exported += r.outputs.empty() ? 0 : 1;
    state[e.output] = r;
  }
  // Outputs whose source is gone, or that their source no longer writes.
  std::set<std::string> kept;
  for (const auto &[key, r] : state) kept.insert(r.outputs.begin(), r.outputs.end());
  std::size_t removed = 0;
  std::vector<std::string> gone_folders;
  for (const auto &[key, r] : old_state) {
    for (const std::string &output : r.outputs) {
      if (kept.count(output) == 0 && remove_output(out, output)) ++removed;
    }
    const std::string suffix = "/index.html";
    if (state.count(key) == 0 && key.size() > suffix.size() &&
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
      gone_folders.push_back(key.substr(0, key.size() - suffix.size()));
  }
  // Folders of the export whose source folder is gone, when nothing else is
  // left in them; the deepest first.
  std::sort(gone_folders.rbegin(), gone_folders.rend());
  for (const std::string &folder : gone_folders) rmdir((out + "/" + folder).c_str());
  if (!RvSaveExportState(state_path, state)) report.Problem("", "the state of this run cannot be saved in " + state_path);

  if (report.terminal() || o.stats) {
    fprintf(stderr,
            "jdx-export: %zu of %zu files exported, %zu unchanged, %zu removed, %d problems in %.2f s with %d "
            "workers; peak memory of a worker %ld KiB\n",
            exported, jobs.size(), tree.entries.size() - jobs.size(), removed, report.problems(),
            seconds_since(started), workers, pool.peak_kib);
  }
  return report.problems() > 0 ? 1 : 0;
}
