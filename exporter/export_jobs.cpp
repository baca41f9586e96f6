#include "exporter/export_jobs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "cgi/csp.h"
#include "cgi/http_header.h"
#include "cgi/regular_file.h"
#include "converter/converter.h"
#include "exporter/export_out.h"
#include "exporter/export_state.h"
#include "exporter/office_batch.h"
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

// A regular file of a folder opened without blocking and without following a
// link, or null.
FILE *fopen_regular_at(int folder, const char *name) {
  int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE *file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) close(fd);
  return file;
}

// An output being written: a temporary file in the run's scratch folder
// (inside OUT, so on its file system), renamed into place by Commit, removed
// otherwise. A worker killed outright leaves it in the scratch folder, which
// the next run removes, never among the outputs.
class OutputFile {
 public:
  // rel: the output's path inside OUT.
  OutputFile(const RvJobContext &context, const std::string &rel) : out_(context.out), rel_(rel) {
    temp_ = context.work + "/output.XXXXXX";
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
    // Renamed into its folder as found from OUT without following links:
    // a folder swapped for a link since it was made leads nowhere.
    if (ok && !RvRenameIntoOut(temp_, out_, rel_, &error_)) ok = false;
    if (!ok) unlink(temp_.c_str());
    forget_leftover(leftover_);
    leftover_ = -1;
    return ok;
  }
  // Commit, except that an output already holding the same bytes is left
  // as it is (its date too).
  bool CommitIfChanged() {
    std::string name;
    const RvFd folder = OutputFolder(&name);
    if (file_ != nullptr && folder.valid() && fflush(file_) == 0 && same_as_final(folder.get(), name)) {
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
  // The output's folder, walked from OUT without following links, and the
  // output's name in it.
  RvFd OutputFolder(std::string *name) const {
    const std::size_t slash = rel_.rfind('/');
    *name = slash == std::string::npos ? rel_ : rel_.substr(slash + 1);
    const RvFd out(open(out_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid()) return RvFd();
    return RvOpenFolderAt(out.get(), slash == std::string::npos ? "" : rel_.substr(0, slash));
  }
  // Only a regular file is replaced: anything else at an output's name (a
  // FIFO, a socket, a device, a folder, a link) is not the exporter's.
  bool final_is_replaceable(int folder, const std::string &name) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return true;
      error_ = strerror(errno);
      return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    error_ = "its place is taken by " + RvFileKindName(st.st_mode) + ", which is left as it is";
    return false;
  }
  bool same_as_final(int folder, const std::string &name) {
    std::unique_ptr<FILE, int (*)(FILE *)> a(fopen_regular(temp_.c_str()), &fclose);
    std::unique_ptr<FILE, int (*)(FILE *)> b(fopen_regular_at(folder, name.c_str()), &fclose);
    if (!a || !b) return false;
    char x[4096], y[4096];
    while (true) {
      std::size_t n = fread(x, 1, sizeof x, a.get());
      std::size_t m = fread(y, 1, sizeof y, b.get());
      if (n != m || memcmp(x, y, n) != 0) return false;
      if (n == 0) return true;
    }
  }

  std::string out_;
  std::string rel_;
  std::string temp_;
  std::string error_;
  int leftover_ = -1;
  FILE *file_ = nullptr;
  char buffer_[kStreamBuffer];
};

// Runs f with standard error going to a scratch file, and returns what it
// wrote there, lines joined: the picture readers say why they refuse a
// picture on standard error. False, with the reason in *said, when standard
// error cannot be taken (f is not run then).
bool captured_stderr(const std::string &scratch, const std::function<void()> &f, std::string *said_out) {
  fflush(stderr);
  int saved = dup(2);
  int fd = open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved < 0 || fd < 0) {
    *said_out = strerror(errno);
    if (saved >= 0) close(saved);
    if (fd >= 0) close(fd);
    unlink(scratch.c_str());
    return false;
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
  *said_out = said;
  return true;
}

// The reason a source cannot be read, or "" when it can: a file must still
// be a regular file and a folder a folder (one swapped for a FIFO since the
// walk would block the reader).
std::string unreadable(const RvExportEntry &entry) {
  const RvFd fd(open(entry.source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::string("cannot be read: ") + strerror(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return std::string("cannot be read: ") + strerror(errno);
  const bool folder = entry.kind == RvExportEntry::kFolder;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return "not exported: it is now " + RvFileKindName(st.st_mode);
  return "";
}

class Job {
 public:
  Job(const RvJobContext &context, RvJobResult *result) : context_(context), result_(result) {}

  void Problem(const std::string &why) { result_->problems.push_back(why); }
  void Wrote(const std::string &rel) { result_->outputs.push_back(rel); }
  std::string Scratch(const char *what) const {
    return context_.work + "/" + std::to_string(getpid()) + "." + what;
  }

  // A picture to GIF as nph-image sends it: a GIF as it is, a BMP or PCX
  // converted; anything else, and a picture the readers refuse, is left out.
  void Gif(const std::string &source, const std::string &rel, const std::string &what, bool keep_same = false) {
    OutputFile out(context_, rel);
    if (out.stream() == nullptr) {
      Problem("cannot be written: " + out.error());
      return;
    }
    int sent = 0, error_after = 0;
    std::string said;
    auto convert = [&] {
      errno = 0;
      sent = TranceImage(source.c_str(), out.stream());
      error_after = errno;
    };
    if (!captured_stderr(Scratch("err"), convert, &said)) {
      Problem(what + "not exported: its messages cannot be taken: " + said);
      return;
    }
    if (!sent) {
      // The picture readers are silent when the picture cannot be opened
      // or the output not written: the failing call's reason is said then.
      out.Discard();
      if (said.empty() && error_after != 0)
        Problem(what + "not exported: " + strerror(error_after));
      else
        Problem(what + "refused: " + (said.empty() ? "not a GIF, BMP or PCX picture" : said));
      return;
    }
    Commit(&out, rel, keep_same, what);
  }

  void Commit(OutputFile *out, const std::string &rel, bool keep_same = false, const std::string &what = "") {
    if (keep_same ? out->CommitIfChanged() : out->Commit())
      Wrote(rel);
    else
      Problem(what + "cannot be written: " + out->error());
  }

  // A file copied as it is.
  void Copy(const std::string &source, const std::string &rel, bool keep_same = false) {
    std::unique_ptr<FILE, int (*)(FILE *)> in(fopen_regular(source.c_str()), &fclose);
    if (!in) {
      Problem(std::string("cannot be read: ") + strerror(errno));
      return;
    }
    OutputFile out(context_, rel);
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
  OutputFile out(job->context(), entry.output);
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

// A document in an office format, by jdx-convert in a process of its own:
// it links the office libraries, which the exporter's static build does not.
// It writes under a temporary name and renames; its status says whether
// something was lost (1) or nothing converted (2), each loss a line.
void export_office_document(const RvExportEntry &entry, Job *job) {
  const RvJobContext &c = job->context();
  const bool batch = !c.batch_folder.empty();
  // Written in the scratch folder, then renamed into OUT as every output is.
  const std::string target = batch ? RvBatchOdt(c.batch_folder, entry.output) : job->Scratch("office");
  const std::string said_path = job->Scratch("convert");
  int said = open(said_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (said < 0) {
    job->Problem("scratch file cannot be made: " + std::string(strerror(errno)));
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(said, 2);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 1);
    execl(c.converter.c_str(), c.converter.c_str(), "--to", c.office_format.c_str(), "--pictures",
          c.source_pictures.c_str(), "--link-extension", c.link_extension.c_str(), "-o", target.c_str(),
          entry.source.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  char text[2048];
  ssize_t n = pread(said, text, sizeof text - 1, 0);
  close(said);
  unlink(said_path.c_str());
  std::string lines(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  const int code = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A batch document is written when LibreOffice has converted it.
  if ((code == 0 || code == 1) && !batch) {
    std::string why;
    if (RvRenameIntoOut(target, c.out, entry.output, &why)) {
      job->Wrote(entry.output);
    } else {
      unlink(target.c_str());
      job->Problem("cannot be written: " + why);
    }
  }
  if (code == 127 || code < 0) {
    job->Problem(c.converter + " cannot be run");
    return;
  }
  // Each line jdx-convert wrote is one loss, or why nothing was converted;
  // the report names the document already.
  const std::string named = "jdx-convert: " + entry.source + ": ";
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(start, end - start);
    if (line.compare(0, named.size(), named) == 0) line.erase(0, named.size());
    if (!line.empty()) job->Problem(line);
    start = end + 1;
  }
  if (code != 0 && lines.empty()) job->Problem("jdx-convert ended with status " + std::to_string(code));
}

void export_folder(const RvExportEntry &entry, Job *job) {
  const std::string url = entry.rel.empty() ? "/" : "/" + entry.rel + "/";
  job->context().links->SetFolder(url);
  OutputFile out(job->context(), entry.output);
  if (out.stream() == nullptr) {
    job->Problem("cannot be written: " + out.error());
    return;
  }
  const int listed = RvWriteListing(url.c_str(), entry.source.c_str(), out.stream());
  const int write_error = errno;
  OutPutFilePoint = nullptr;  // the summaries' stream closes with the page
  if (!listed) {
    const bool not_written = ferror(out.stream()) != 0;
    out.Discard();
    job->Problem(not_written ? std::string("cannot be written: ") + strerror(write_error)
                             : "folder's path is too long for a listing");
    return;
  }
  job->Commit(&out, entry.output);
}

void export_text(const RvExportEntry &entry, Job *job) {
  OutputFile out(job->context(), entry.output);
  if (out.stream() == nullptr) {
    job->Problem("cannot be written: " + out.error());
    return;
  }
  RvWriteViewerPage(entry.source.c_str(), out.stream());
  job->Commit(&out, entry.output);
}

}  // namespace

bool RvMakeOutputFolder(const std::string &out, const std::string &rel, std::string *why) {
  // Made and entered part by part from OUT, never through a link.
  RvFd folder(open(out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    *why = "folder " + out + " cannot be opened: " + strerror(errno);
    return false;
  }
  std::string path = out;
  std::size_t start = 0;
  while (start < rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    const std::string part = rel.substr(start, end - start);
    path += "/" + part;
    start = end + 1;
    if (mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
      *why = "folder " + path + " cannot be made: " + strerror(errno);
      return false;
    }
    folder = RvFd(openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!folder.valid()) {
      *why = errno == ELOOP || errno == ENOTDIR ? path + " is in the way of a folder (not a folder, or a link)"
                                                : "folder " + path + " cannot be opened: " + strerror(errno);
      return false;
    }
  }
  return true;
}

void RvExportHeadLines(FILE *out, const char *charset) {
  // A static server sends none of the programs' headers: the page says them.
  write_csp_meta(out);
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
  std::string why = unreadable(entry);
  if (!why.empty()) {
    job.Problem(why);
    return result;
  }
  switch (entry.kind) {
    case RvExportEntry::kDocument:
      if (context.office_format.empty())
        export_document(entry, &job);
      else
        export_office_document(entry, &job);
      break;
    case RvExportEntry::kFolder:
      if (context.office_format.empty()) export_folder(entry, &job);
      break;
    case RvExportEntry::kText: export_text(entry, &job); break;
    case RvExportEntry::kCopy: job.Copy(entry.source, entry.output); break;
    case RvExportEntry::kGif: job.Gif(entry.source, entry.output, "picture "); break;
  }
  return result;
}
