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
#include "exporter/export_out.h"
#include "exporter/export_pool.h"
#include "exporter/export_state.h"
#include "exporter/export_tree.h"
#include "exporter/office_batch.h"
#include "exporter/static_links.h"
#include "writer/output.h"

namespace {

constexpr const char *kUsage =
    "usage: jdx-export [--to html|odt|txt|docx|pdf] [--para] [--jobs N] [--style FILE] [--stats] SRC OUT\n";
constexpr const char *kDefaultPictureFolder = "/jdx_images";
// The workers a run may start: --jobs takes 1 to kMaxJobs.
constexpr int kMaxJobs = 256;

struct Options {
  std::string to = "html";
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
  if (errno != 0 || end == text || *end != '\0' || n < 1 || n > kMaxJobs) return false;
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
    } else if (a == "--to" || a.compare(0, 5, "--to=") == 0) {
      if (!value("--to", &o->to) ||
          (o->to != "html" && o->to != "odt" && o->to != "txt" && o->to != "docx" && o->to != "pdf")) {
        fprintf(stderr, "jdx-export: --to takes html, odt, txt, docx or pdf\n%s", kUsage);
        return false;
      }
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

// The style file: --style, else ZELCGI_STY, else none. It must be a regular
// file of at most kStyleLimit bytes; its bytes go into the pages' settings.
constexpr std::size_t kStyleLimit = 1 << 20;
// HEADER and FOOTER files are read into every page: at most this much.
constexpr std::size_t kPageFileLimit = 1 << 20;

bool load_style(Options *o, std::string *style_text) {
  if (o->style.empty() && getenv("ZELCGI_STY") != nullptr) o->style = getenv("ZELCGI_STY");
  if (o->style.empty()) return true;
  std::string why;
  if (!RvReadBoundedFile(o->style, kStyleLimit, false, style_text, &why)) {
    fprintf(stderr, "jdx-export: the style file %s cannot be read: %s\n", RvPrintable(o->style).c_str(), why.c_str());
    return false;
  }
  if (Style.Load(o->style.c_str()) != 0) {
    fprintf(stderr, "jdx-export: the style file %s cannot be read: %s\n", RvPrintable(o->style).c_str(),
            strerror(errno));
    return false;
  }
  return true;
}

// SRC, a folder, and OUT, apart from it (real paths); false, with the
// complaint printed, otherwise.
bool resolve_trees(const Options &o, std::string *src, std::string *out) {
  std::unique_ptr<char, decltype(&free)> src_real(realpath(o.src.c_str(), nullptr), &free);
  struct stat st;
  if (!src_real || stat(src_real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "jdx-export: %s is not a folder\n", RvPrintable(o.src).c_str());
    return false;
  }
  *src = src_real.get();
  *out = real_or_planned(o.out);
  if (out->empty() || RvPathInside(out->c_str(), src->c_str())) {
    fprintf(stderr, "jdx-export: %s lies inside %s: the export would become part of its own source\n",
            RvPrintable(o.out).c_str(), RvPrintable(o.src).c_str());
    return false;
  }
  if (RvPathInside(src->c_str(), out->c_str())) {
    fprintf(stderr, "jdx-export: %s lies inside %s: the export could overwrite its own source\n",
            RvPrintable(o.src).c_str(), RvPrintable(o.out).c_str());
    return false;
  }
  return true;
}

// OUT opened (made when the folder above it exists; nothing else outside it
// ever is) and locked for this run; false, with the complaint printed, when
// it cannot be written or another run holds it.
bool open_out(const std::string &out, const std::string &named, RvFd *out_fd, RvFd *lock) {
  mkdir(out.c_str(), 0777);
  *out_fd = RvFd(open(out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!out_fd->valid() || access(out.c_str(), W_OK | X_OK) != 0) {
    fprintf(stderr, "jdx-export: %s is not a folder that can be written (the folder above it must exist)\n",
            RvPrintable(named).c_str());
    return false;
  }
  std::string why;
  *lock = RvLockOut(out_fd->get(), &why);
  if (!lock->valid()) {
    fprintf(stderr, "jdx-export: %s: %s\n", RvPrintable(named).c_str(), RvPrintable(why).c_str());
    return false;
  }
  return true;
}

// The state of the last run. Only a regular file is read: anything else at
// its name is not the exporter's, and the run stops (false) rather than
// replace it. A state too large or that cannot be read, or records naming
// paths outside OUT, are reported and left out.
bool load_state(int out_fd, const std::string &out, RvExportState *state, RvExportReport *report) {
  struct stat st;
  if (fstatat(out_fd, kStateName, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // a first run
  if (!S_ISREG(st.st_mode)) {
    fprintf(stderr, "jdx-export: %s/%s is %s, not the state of an earlier run: remove it, or export elsewhere\n",
            RvPrintable(out).c_str(), kStateName, RvFileKindName(st.st_mode).c_str());
    return false;
  }
  std::string data, why;
  if (!RvReadBoundedFile(out + "/" + kStateName, kExportStateLimit, true, &data, &why)) {
    report->Problem(kStateName, "cannot be read: " + why + "; everything is exported anew");
    return true;
  }
  std::size_t refused = 0;
  *state = RvParseExportState(data, &refused);
  if (refused > 0)
    report->Problem(kStateName, std::to_string(refused) + " records name paths outside OUT: ignored, nothing of "
                                "them removed");
  return true;
}

// The HEADER and FOOTER files, read as every page will: a file that is not
// a regular file of at most kPageFileLimit bytes is reported and left out of
// the pages. Their bytes, for the pages' settings.
std::string check_page_files(RvExportReport *report) {
  std::string texts;
  for (auto [field, name] : {std::pair<char *, const char *>{Style.HEADER, "HEADER"}, {Style.FOOTER, "FOOTER"}}) {
    if (field[0] == '\0') continue;
    std::string text, why;
    if (RvReadBoundedFile(field, kPageFileLimit, false, &text, &why)) {
      texts += text;
      texts += '\0';
      continue;
    }
    report->Problem(field, std::string("the style file's ") + name + " cannot be read: " + why +
                               "; the pages are written without it");
    field[0] = '\0';
  }
  return texts;
}

// What an office export runs: jdx-convert, which lies beside jdx-export
// (built and installed together), and for DOCX and PDF LibreOffice, which
// turns the OpenDocument texts into them in one batch.
struct OfficeTools {
  bool batch = false;
  std::string converter;
  std::string office;
};

bool find_office_tools(const Options &o, OfficeTools *tools) {
  tools->batch = o.to == "docx" || o.to == "pdf";
  if (tools->batch) {
    tools->office = RvFindOffice();
    if (tools->office.empty()) {
      fprintf(stderr, "jdx-export: --to %s needs LibreOffice: install the Debian package libreoffice-writer-nogui\n",
              o.to.c_str());
      return false;
    }
  }
  std::unique_ptr<char, decltype(&free)> self(realpath("/proc/self/exe", nullptr), &free);
  const std::string bin = self ? self.get() : "";
  tools->converter = bin.substr(0, bin.rfind('/') + 1) + "jdx-convert";
  if (access(tools->converter.c_str(), X_OK) != 0) {
    fprintf(stderr, "jdx-export: %s is not there: --to %s needs jdx-convert\n", RvPrintable(tools->converter).c_str(),
            o.to.c_str());
    return false;
  }
  return true;
}

// What the pages' frame depends on besides their documents: the style file,
// its HEADER and FOOTER files, the rendering and the picture folder.
uint64_t page_settings(const Options &o, const std::string &style_text, const std::string &page_files,
                       const std::string &picture_folder) {
  RvHash h;
  h.Add(std::string(kExportStateHeader)).Add(static_cast<uint64_t>(o.para)).Add(picture_folder).Add(style_text);
  if (o.to != "html") h.Add(o.to);
  // The pages' own form: pages written by an earlier form are written again.
  h.Add(std::string("charset META, policy META, pictures named by their document's path, row icons"));
  h.Add(page_files).Add(std::string(Style.HEADER)).Add(std::string(Style.FOOTER));
  return h.Value();
}

// What must be done: whatever is new, changed, failed last time, or whose
// outputs are gone.
std::vector<std::size_t> plan(const RvExportTree &tree, const RvExportState &old_state, const std::string &out) {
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
  return jobs;
}

// Every folder of the export, made before the workers start. Where
// something else is in the way nothing is written: no file of that folder
// is exported (a link there could lead out of OUT). Returns the jobs that
// can run; the others get their result in *not_run.
std::vector<std::size_t> make_folders(const RvExportTree &tree, const std::vector<std::size_t> &jobs,
                                      const std::string &out, std::map<std::size_t, RvJobResult> *not_run,
                                      RvExportReport *report) {
  std::vector<std::string> blocked;
  for (const RvExportEntry &e : tree.entries) {
    if (e.kind != RvExportEntry::kFolder) continue;
    std::string why;
    if (!RvMakeOutputFolder(out, e.rel, &why)) {
      report->Problem(e.rel, why);
      blocked.push_back(e.rel + "/");
    }
  }
  std::vector<std::size_t> runnable;
  for (std::size_t i : jobs) {
    const std::string &output = tree.entries[i].output;
    bool under = false;
    for (const std::string &b : blocked)
      if (b == "/" || output.compare(0, b.size(), b) == 0) under = true;
    if (under)
      (*not_run)[i].problems.push_back("its folder is not exported");
    else
      runnable.push_back(i);
  }
  return runnable;
}

bool lies_under(const std::string &rel, const std::string &folder) {
  return folder.empty() || (rel.size() > folder.size() && rel.compare(0, folder.size(), folder) == 0 &&
                            rel[folder.size()] == '/');
}

// The new state: every entry of the tree with what it wrote. What could not
// be exported keeps what an earlier run wrote of it, and so do the entries
// of folders that could not be read: nothing is lost until its source is.
RvExportState new_state(const RvExportTree &tree, const std::map<std::size_t, RvJobResult> &results,
                        const RvExportState &old_state, std::size_t *exported) {
  RvExportState state;
  for (std::size_t i = 0; i < tree.entries.size(); ++i) {
    const RvExportEntry &e = tree.entries[i];
    auto old = old_state.find(e.output);
    auto done = results.find(i);
    if (done == results.end()) {
      if (old != old_state.end()) state[e.output] = old->second;
      continue;
    }
    RvExportRecord r;
    r.stamp = e.stamp;
    r.ok = done->second.problems.empty();
    r.outputs = done->second.outputs;
    if (!r.ok && r.outputs.empty() && old != old_state.end()) r.outputs = old->second.outputs;
    *exported += done->second.outputs.empty() ? 0 : 1;
    state[e.output] = r;
  }
  for (const auto &[key, r] : old_state) {
    if (state.count(key) != 0) continue;
    for (const std::string &folder : tree.unread) {
      if (lies_under(key, folder)) {
        state[key] = r;
        state[key].ok = false;
        break;
      }
    }
  }
  return state;
}

// Outputs whose source is gone, or that their source no longer writes, and
// then folders of the export whose source folder is gone, when nothing else
// is left in them; the deepest first. Only what the last state records, and
// only regular files, walked without following links.
std::size_t remove_stale(int out_fd, const RvExportState &old_state, const RvExportState &state,
                         RvExportReport *report) {
  std::set<std::string> kept;
  for (const auto &[key, r] : state) kept.insert(r.outputs.begin(), r.outputs.end());
  std::size_t removed = 0;
  std::vector<std::string> gone_folders;
  for (const auto &[key, r] : old_state) {
    for (const std::string &output : r.outputs) {
      if (kept.count(output) != 0) continue;
      std::string why;
      const int outcome = RvRemoveOutput(out_fd, output, &why);
      if (outcome > 0) ++removed;
      if (outcome < 0) report->Problem(output, "not removed: " + why);
    }
    // A folder's key: its listing, or in an office export the folder itself.
    if (state.count(key) != 0) continue;
    const std::string suffix = "/index.html";
    if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
      gone_folders.push_back(key.substr(0, key.size() - suffix.size()));
    else if (key.size() > 1 && key.back() == '/')
      gone_folders.push_back(key.substr(0, key.size() - 1));
  }
  std::sort(gone_folders.rbegin(), gone_folders.rend());
  for (const std::string &folder : gone_folders) RvRemoveEmptyFolder(out_fd, folder);
  return removed;
}

// Writes the listings' row icons into OUT's icon folder, through the
// scratch folder as every output; an icon already there with the same bytes
// is left as it is. Returns "" or why not.
std::string write_icons(const std::string &out, const std::string &scratch) {
  std::string why;
  if (!RvMakeOutputFolder(out, kIconFolder, &why)) return why;
  for (int i = 0; i < RvExportIconCount; ++i) {
    const RvIcon &icon = RvExportIcons[i];
    const std::string rel = std::string(kIconFolder) + "/" + icon.name;
    std::string there;
    if (RvReadBoundedFile(out + "/" + rel, icon.size + 1, true, &there, &why) &&
        there == std::string(icon.bytes, icon.size))
      continue;
    const std::string temp = scratch + "/icon";
    FILE *f = fopen(temp.c_str(), "wb");
    bool ok = f != nullptr && fwrite(icon.bytes, 1, icon.size, f) == icon.size;
    if (f != nullptr && fclose(f) != 0) ok = false;
    if (!ok) why = strerror(errno);
    if (!ok || !RvRenameIntoOut(temp, out, rel, &why)) {
      unlink(temp.c_str());
      return "icon " + RvPrintable(rel) + " cannot be written: " + why;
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
    o.jobs = cores < 1 ? 1 : cores > kMaxJobs ? kMaxJobs : static_cast<int>(cores);
  }
  std::string style_text, src, out;
  if (!load_style(&o, &style_text) || !resolve_trees(o, &src, &out)) return 2;
  RvFd out_fd, lock;
  if (!open_out(out, o.out, &out_fd, &lock)) return 2;
  // What a run killed before its end left.
  RvRemoveScratch(out_fd.get(), lock.get(), RvRecordedScratch(lock.get()));
  RvExportReport report(0);
  RvExportState old_state;
  if (!load_state(out_fd.get(), out, &old_state, &report)) return 2;
  const std::string page_files = check_page_files(&report);

  OutPutHiddenMarkup = ParseHiddenMarkup(Style.HIDDEN_HTML);

  // The picture folder: IMAGE_PATH inside both trees (default /jdx_images).
  std::string picture_folder =
      RvNormalisePath((std::string("/") + (Style.IMAGE_PATH[0] != '\0' ? Style.IMAGE_PATH : kDefaultPictureFolder)).c_str());
  picture_folder.erase(0, 1);
  // What the converter takes from the style file and the request.
  RvSetRequestValue(Document_Root, src.c_str());
  RvSetRequestValue(CGIPath, Style.CGI_PATH[0] != '\0' ? Style.CGI_PATH : "/cgi-bin");
  RvSetRequestValue(IMAGEPath, ("/" + picture_folder).c_str());

  const bool office = o.to != "html";
  OfficeTools tools;
  if (office && !find_office_tools(o, &tools)) return 2;
  const RvExportTree tree = RvWalkTree(src, picture_folder, page_settings(o, style_text, page_files, picture_folder),
                                       office ? "." + o.to : "");
  for (const RvExportProblem &p : tree.problems) report.Problem(p.rel, p.why);
  const std::vector<std::size_t> jobs = plan(tree, old_state, out);
  report.SetTotal(jobs.size());
  std::map<std::size_t, RvJobResult> not_run;
  const std::vector<std::size_t> runnable = make_folders(tree, jobs, out, &not_run, &report);

  std::string why;
  const std::string scratch = RvMakeScratch(out_fd.get(), lock.get(), &why);
  if (scratch.empty()) {
    report.Finish();
    fprintf(stderr, "jdx-export: %s: no scratch folder can be made: %s; nothing was exported\n",
            RvPrintable(o.out).c_str(), why.c_str());
    return 1;
  }
  RvStaticLinks links(src, picture_folder);
  RvJobContext context{out, picture_folder, out + "/" + scratch, &links, o.para, {out_fd.get(), lock.get()}, "", "", "", "", ""};
  context.link_extension = "." + o.to;
  if (office) {
    context.office_format = tools.batch ? "odt" : o.to;
    context.converter = tools.converter;
    context.source_pictures = src + "/" + picture_folder;
    if (tools.batch) context.batch_folder = context.work + "/batch";
  }
  const int workers = std::min<int>(o.jobs, static_cast<int>(runnable.size()));
  if (!context.batch_folder.empty()) mkdir(context.batch_folder.c_str(), 0700);
  RvPoolResult pool = RvRunPool(tree.entries, runnable, workers, context, &report);
  if (!context.batch_folder.empty())
    RvRunOfficeBatch(tools.office, o.to, context.batch_folder, out, tree.entries, &pool, &report);
  pool.results.insert(not_run.begin(), not_run.end());
  if (!office) {
    const std::string icons_problem = write_icons(out, context.work);
    if (!icons_problem.empty()) report.Problem(kIconFolder, icons_problem);
  }
  report.Finish();

  std::size_t exported = 0;
  const RvExportState state = new_state(tree, pool.results, old_state, &exported);
  const bool saved = RvSaveExportState(out + "/" + kStateName, context.work, state, &why);
  if (!saved) report.Problem(kStateName, "the state of this run cannot be saved: " + why);
  // Without a saved state the next run would not know what this one wrote:
  // nothing is removed then.
  const std::size_t removed = saved ? remove_stale(out_fd.get(), old_state, state, &report) : 0;
  RvRemoveScratch(out_fd.get(), lock.get(), scratch);

  if (report.terminal() || o.stats) {
    fprintf(stderr,
            "jdx-export: %zu of %zu files exported, %zu unchanged, %zu removed, %d problems in %.2f s with %d "
            "workers; peak memory of a worker %ld KiB\n",
            exported, jobs.size(), tree.entries.size() - jobs.size(), removed, report.problems(),
            seconds_since(started), workers, pool.peak_kib);
  }
  return report.problems() > 0 ? 1 : 0;
}
