#include "exporter/export_jobs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "cgi/http_header.h"
#include "cgi/regular_file.h"
#include "converter/converter.h"
#include "lister/lister.h"
#include "picture/image_cgi.h"
#include "viewer/viewer.h"
#include "writer/output.h"
#include "writer/picture_names.h"

namespace {

constexpr std::size_t kStreamBuffer = 1 << 16;
constexpr const char *kGifExtension[] = {".gif"};

std::string join(const std::string &folder, const std::string &name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Outputs half written, by path: a worker stopped by a signal removes them,
// so that no temporary file is left among the outputs.
constexpr int kLeftoverSlots = 4;
char Leftover[kLeftoverSlots][4096];
volatile sig_atomic_t LeftoverUsed[kLeftoverSlots];

int remember_leftover(const std::string &path) {
  for (int i = 0; i < kLeftoverSlots; ++i) {
    if (LeftoverUsed[i] || path.size() >= sizeof Leftover[i]) continue;
    memcpy(Leftover[i], path.c_str(), path.size() + 1);
    LeftoverUsed[i] = 1;
    return i;
  }
  return -1;
}

void forget_leftover(int slot) {
  if (slot >= 0) LeftoverUsed[slot] = 0;
}

void remove_leftovers_and_stop(int signal_number) {
  for (int i = 0; i < kLeftoverSlots; ++i)
    if (LeftoverUsed[i]) unlink(Leftover[i]);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// An output being written: a temporary file beside its final name, renamed
// into place by Commit, removed otherwise.
class OutputFile {
 public:
  explicit OutputFile(std::string final_path) : final_(std::move(final_path)) {
    std::size_t slash = final_.rfind('/');
    temp_ = final_.substr(0, slash + 1) + ".jdx-export.XXXXXX";
    int fd = mkstemp(&temp_[0]);
    if (fd < 0) {
      error_ = strerror(errno);
      return;
    }
    leftover_ = remember_leftover(temp_);
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
      error_ = strerror(errno);
      close(fd);
      unlink(temp_.c_str());
      forget_leftover(leftover_);
      leftover_ = -1;
      return;
    }
    setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
  }
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  FILE *stream() const { return file_; }
  const std::string &error() const { return error_; }

  bool Commit() {
    if (file_ == nullptr) return false;
    bool ok = fflush(file_) == 0 && !ferror(file_);
    if (!ok) error_ = strerror(errno);
    if (fclose(file_) != 0 && ok) {
      ok = false;
      error_ = strerror(errno);
    }
    file_ = nullptr;
    if (ok && rename(temp_.c_str(), final_.c_str()) != 0) {
      ok = false;
      error_ = strerror(errno);
    }
    if (!ok) unlink(temp_.c_str());
    forget_leftover(leftover_);
    leftover_ = -1;
    return ok;
  }
  // Commit, except that an output already holding the same bytes is left
  // as it is (its date too).
  bool CommitIfChanged() {
    if (file_ != nullptr && fflush(file_) == 0 && same_as_final()) {
      Discard();
      return true;
    }
    return Commit();
  }
  void Discard() {
    if (file_ == nullptr) return;
    fclose(file_);
    file_ = nullptr;
    unlink(temp_.c_str());
    forget_leftover(leftover_);
    leftover_ = -1;
  }

 private:
  bool same_as_final() {
    std::unique_ptr<FILE, int (*)(FILE *)> a(fopen(temp_.c_str(), "rb"), &fclose);
    std::unique_ptr<FILE, int (*)(FILE *)> b(fopen(final_.c_str(), "rb"), &fclose);
    if (!a || !b) return false;
    char x[4096], y[4096];
    while (true) {
      std::size_t n = fread(x, 1, sizeof x, a.get());
      std::size_t m = fread(y, 1, sizeof y, b.get());
      if (n != m || memcmp(x, y, n) != 0) return false;
      if (n == 0) return true;
    }
  }

  std::string final_;
  std::string temp_;
  std::string error_;
  int leftover_ = -1;
  FILE *file_ = nullptr;
  char buffer_[kStreamBuffer];
};

// Runs f with standard error going to a scratch file, and returns what it
// wrote there, lines joined: the picture readers say why they refuse a
// picture on standard error.
std::string captured_stderr(const std::string &scratch, const std::function<void()> &f) {
  fflush(stderr);
  int saved = dup(2);
  int fd = open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved < 0 || fd < 0) {
    if (saved >= 0) close(saved);
    if (fd >= 0) close(fd);
    f();
    return "";
  }
  dup2(fd, 2);
  f();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  char text[512];
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  close(fd);
  unlink(scratch.c_str());
  std::string said;
  for (ssize_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      if (!said.empty() && said.back() != ' ') said += "; ";
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      said += c;
    }
  }
  while (!said.empty() && (said.back() == ' ' || said.back() == ';')) said.pop_back();
  return said;
}

// The reason a source cannot be read, or "" when it can.
std::string unreadable(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be read: ") + strerror(errno);
  close(fd);
  return "";
}

class Job {
 public:
  Job(const RvJobContext &context, RvJobResult *result) : context_(context), result_(result) {}

  void Problem(const std::string &why) { result_->problems.push_back(why); }
  void Wrote(const std::string &rel) { result_->outputs.push_back(rel); }
  std::string Path(const std::string &rel) const { return context_.out + "/" + rel; }
  std::string Scratch(const char *what) const {
    return context_.work + "/" + std::to_string(getpid()) + "." + what;
  }

  // A picture to GIF as nph-image sends it: a GIF as it is, a BMP or PCX
  // converted; anything else, and a picture the readers refuse, is left out.
  void Gif(const std::string &source, const std::string &rel, const std::string &what, bool keep_same = false) {
    OutputFile out(Path(rel));
    if (out.stream() == nullptr) {
      Problem("cannot be written: " + out.error());
      return;
    }
    int sent = 0;
    std::string said = captured_stderr(Scratch("err"), [&] { sent = TranceImage(source.c_str(), out.stream()); });
    if (!sent) {
      out.Discard();
      if (said.empty()) said = "not a GIF, BMP or PCX picture";
      Problem(what + "refused: " + said);
      return;
    }
    Commit(&out, rel, keep_same);
  }

  void Commit(OutputFile *out, const std::string &rel, bool keep_same = false) {
    if (keep_same ? out->CommitIfChanged() : out->Commit())
      Wrote(rel);
    else
      Problem("cannot be written: " + out->error());
  }

  // A file copied as it is.
  void Copy(const std::string &source, const std::string &rel, bool keep_same = false) {
    std::unique_ptr<FILE, int (*)(FILE *)> in(fopen_regular(source.c_str()), &fclose);
    if (!in) {
      Problem(std::string("cannot be read: ") + strerror(errno));
      return;
    }
    OutputFile out(Path(rel));
    if (out.stream() == nullptr) {
      Problem("cannot be written: " + out.error());
      return;
    }
    static char block[kStreamBuffer];
    std::size_t n;
    while ((n = fread(block, 1, sizeof block, in.get())) > 0) {
      if (fwrite(block, 1, n, out.stream()) != n) break;
    }
    if (ferror(in.get())) {
      Problem(std::string("cannot be read: ") + strerror(errno));
      return;
    }
    Commit(&out, rel, keep_same);
  }

  const RvJobContext &context() const { return context_; }

 private:
  const RvJobContext &context_;
  RvJobResult *result_;
};

// Pictures stored in documents: saved into the scratch folder while the
// document is read, then sent into the picture folder as GIF (JPEG as it
// is), under the name the page's IMG element links to.
class ExportPictureFiles : public RvPictureFiles {
 public:
  void Begin(Job *job) { job_ = job; }
  void End() { job_ = nullptr; }

  bool PathFor(const char *, char *path, std::size_t size) override {
    if (job_ == nullptr) return false;
    int n = snprintf(path, size, "%s", job_->Scratch("picture").c_str());
    return n > 0 && static_cast<std::size_t>(n) < size;
  }

  void Saved(const char *name, const char *path) override {
    if (job_ == nullptr) return;
    const std::string exported = RvExportedPictureName(name);
    const std::string rel = join(job_->context().picture_folder, exported);
    const std::string what = std::string("stored picture ") + name + " ";
    std::string why;
    if (!RvMakeOutputFolder(job_->context().out, job_->context().picture_folder, &why)) {
      job_->Problem(what + "not exported: " + why);
    } else if (exported == name && !RvHasExtension(name, kGifExtension, 1)) {
      // A JPEG is kept as it is.
      job_->Copy(path, rel, true);
    } else {
      // Written again with its document: a picture that did not change
      // keeps its file.
      job_->Gif(path, rel, what, true);
    }
    unlink(path);
  }

  void NotSaved(const char *name, const char *why) override {
    if (job_ != nullptr) job_->Problem(std::string("stored picture ") + name + " not exported: " + why);
  }

 private:
  Job *job_ = nullptr;
};

ExportPictureFiles PictureFiles;

void export_document(const RvExportEntry &entry, Job *job) {
  const std::string url = "/" + entry.rel;
  RvSetRequestValue(JDXFile, url.c_str());
  const std::string folder = url.substr(0, url.rfind('/') + 1);
  RvSetRequestValue(JDXPath, folder.c_str());
  OutPutPathInfo = JDXFile;
  job->context().links->SetFolder(folder);
  OutputFile out(job->Path(entry.output));
  if (out.stream() == nullptr) {
    job->Problem("cannot be written: " + out.error());
    return;
  }
  PictureFiles.Begin(job);
  const int outcome = RvConvertDocument(entry.source.c_str(), out.stream());
  PictureFiles.End();
  OutPutFilePoint = nullptr;
  if (outcome == kConvertUnreadable) {
    out.Discard();
    job->Problem("not a readable JDX document (nph-jdx2html answers with an empty page): left out");
    return;
  }
  job->Commit(&out, entry.output);
  if (outcome == kConvertCut) job->Problem("the conversion stopped early: the page is cut short, as nph-jdx2html's is");
}

void export_folder(const RvExportEntry &entry, Job *job) {
  const std::string url = entry.rel.empty() ? "/" : "/" + entry.rel + "/";
  job->context().links->SetFolder(url);
  OutputFile out(job->Path(entry.output));
  if (out.stream() == nullptr) {
    job->Problem("cannot be written: " + out.error());
    return;
  }
  const int listed = RvWriteListing(url.c_str(), entry.source.c_str(), out.stream());
  OutPutFilePoint = nullptr;  // the summaries' stream closes with the page
  if (!listed) {
    out.Discard();
    job->Problem("folder's path is too long for a listing");
    return;
  }
  job->Commit(&out, entry.output);
}

void export_text(const RvExportEntry &entry, Job *job) {
  OutputFile out(job->Path(entry.output));
  if (out.stream() == nullptr) {
    job->Problem("cannot be written: " + out.error());
    return;
  }
  RvWriteViewerPage(entry.source.c_str(), out.stream());
  job->Commit(&out, entry.output);
}

}  // namespace

bool RvMakeOutputFolder(const std::string &out, const std::string &rel, std::string *why) {
  std::string path = out;
  std::size_t start = 0;
  while (start < rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    path += "/" + rel.substr(start, end - start);
    start = end + 1;
    if (mkdir(path.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) {
      *why = "folder " + path + " cannot be made: " + strerror(errno);
      return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *why = path + " is in the way of a folder (not a folder, or a link)";
      return false;
    }
  }
  return true;
}

void RvExportHeadLines(FILE *out, const char *charset) {
  fprintf(out, "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=%s\">\n", charset);
}

void RvStartWorker(const RvJobContext &context) {
  RvPageHeadLines = RvExportHeadLines;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, remove_leftovers_and_stop);
  OutPutLinks = context.links;
  OutPutPictureFiles = &PictureFiles;
  RvSetRequestValue(JDXMode, context.para ? "para" : "");
}

RvJobResult RvRunJob(const RvExportEntry &entry, const RvJobContext &context) {
  RvJobResult result;
  Job job(context, &result);
  std::string why = unreadable(entry.source);
  if (!why.empty()) {
    job.Problem(why);
    return result;
  }
  switch (entry.kind) {
    case RvExportEntry::kDocument: export_document(entry, &job); break;
    case RvExportEntry::kFolder: export_folder(entry, &job); break;
    case RvExportEntry::kText: export_text(entry, &job); break;
    case RvExportEntry::kCopy: job.Copy(entry.source, entry.output); break;
    case RvExportEntry::kGif: job.Gif(entry.source, entry.output, "picture "); break;
  }
  return result;
}
