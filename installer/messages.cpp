/*
 * Holds the installer's message tables in UTF-8 and converts them once, in place, into Johab byte
 * strings that outlive every dialog. It also builds run-time messages that name folders, archives
 * and counts, each with an English line for standard error. Outside text such as a path is made
 * printable ASCII first. It is then wrapped by pixel width, keeping its start and end around "..."
 * when it runs past its line limit. MessagesToJohab must run before any table is drawn: it swaps
 * each line's pointer for a converted copy.
 */
#include "installer/messages.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>

#include "installer/hangul/johab.h"
#include "installer/hangul/zelout.h"

const char* F_Win_txt[] = {
    "JDX/X 3.0은 젤소프트에서 개발한 유닉스용 워드 프로세서입니다.",
    "도스 및 윈도용 JDX과 완벽하게 호환됩니다.",
    "",
    "[설치]   JDX/X 3.0을 설치합니다.",
    "        설치하기 전에 설치 안내서를 꼭 읽어 보십시오.",
    "",
    "[제거]   설치되어 있는 JDX/X 3.0을 제거합니다.",
    "",
    "[나가기] 설치 프로그램을 종료합니다.",
    nullptr};
const char* Second_txt[] = {
    "사용할 한글 자판을 선택하십시오.",
    "",
    "[글자판 사용 안내]",
    "<Tab>    다음 항목으로 이동합니다.",
    "<Enter>  단추에서는 선택/실행,",
    "         입력 중에는 입력 마침, 다음 항목으로 이동합니다.",
    "<Space>  단추에서는 선택/실행,",
    "         목록에서는 목록을 선택/취소합니다.",
    nullptr};
const char* Select_Item_txt[] = {"설치할 항목들을 선택해 주십시요!", nullptr};
const char* Ask_Directory_txt[] = {"설치할 디렉토리의 이름을 입력하여 주십시요!", nullptr};
const char* DirExist_txt[] = {
    "설치할 디렉토리가 이미 존재합니다.",
    "이 디렉토리에 덮어서 설치하시겠습니까?",
    nullptr};
const char* PermError_txt[] = {
    "디렉토리의 사용 권한이 없습니다.",
    "다른 이름을 입력하여 주십시요!",
    nullptr};
const char* CreateDir_Error_txt[] = {
    "설치할 디렉토리를 만들수 없습니다.",
    "다른 이름을 입력하여 주십시요!",
    nullptr};
const char* Copy_Directory_txt[] = {"설치할 디렉토리에 복사중입니다...", nullptr};
const char* EndInstall_txt[] = {
    "JDX/X 3.0  설치가 끝났습니다.",
    "환경변수 JDXDIR을 JDX을 설치한 디렉토리로 지정한 후,",
    "JDX/X를 실행하여 주십시오.",
    "",
    "  예)  ksh, bash인 경우 : export JDXDIR=/usr/jdxx",
    "       csh, tcsh인 경우 : setenv JDXDIR /usr/jdxx",
    "       jdx",
    nullptr};
const char* Ask_DelDirectory_txt[] = {"제거할 JDX/X 디렉토리의 이름을 입력하여 주십시요!", nullptr};
const char* DelDir_Error_txt[] = {
    "JDX/X 디렉토리를 제거할수 없습니다.",
    "다른 이름을 입력하여 주십시요!",
    nullptr};
const char* DelDirectory_txt[] = {"디렉토리를 제거중입니다...", nullptr};
const char* DelDirectory_Ok_txt[] = {"JDX/X를 제거 했습니다.!", nullptr};
const char* INSTALL_CGI_TXT[] = {
    "JDX/CGI 1.0은 젤소프트에서 개발한 웹문서 변환툴입니다.",
    "웹서버에서 도스 및 윈도용 JDX을 HTML문서로 실시간 변환해줍니다.",
    "",
    "[설치]   JDX/CGI 1.0을 설치합니다.",
    "",
    "[나가기] 설치 프로그램을 종료합니다.",
    nullptr};
const char* CGI_PATH_TXT[] = {"JDX/CGI 1.0를 설치할 디렉토리를 입력하세요!", nullptr};
const char* CGI_SAMPLE_PATH_TXT[] = {"JDX/CGI 1.0의 샘플을 설치할 디렉토리를 입력하세요!", nullptr};
// The service addresses are documentation addresses.
const char* CGI_END_TXT[] = {
    "JDX/CGI 1.0 설치가 끝났습니다.",
    "",
    "  FTP & WWW 서비스",
    "  FTP : ftp.example.org (192.0.2.10)",
    "  WWW : www.example.org (192.0.2.20)",
    nullptr};

const char* kDialogTitle = "설치관리자";
const char* kLabelFont1 = "기본폰트";
const char* kLabelFont2 = "추가폰트";
const char* kLabelSample = "샘플파일";
const char* kLabelManual = "매뉴얼";

// Each entry points at the table array itself, so MessagesToJohab rewriting through it changes the
// arrays the dialogs use.
const NamedMessage kMessageTables[] = {
    {"F_Win_txt", F_Win_txt},
    {"Second_txt", Second_txt},
    {"Select_Item_txt", Select_Item_txt},
    {"Ask_Directory_txt", Ask_Directory_txt},
    {"DirExist_txt", DirExist_txt},
    {"PermError_txt", PermError_txt},
    {"CreateDir_Error_txt", CreateDir_Error_txt},
    {"Copy_Directory_txt", Copy_Directory_txt},
    {"EndInstall_txt", EndInstall_txt},
    {"Ask_DelDirectory_txt", Ask_DelDirectory_txt},
    {"DelDir_Error_txt", DelDir_Error_txt},
    {"DelDirectory_txt", DelDirectory_txt},
    {"DelDirectory_Ok_txt", DelDirectory_Ok_txt},
    {"INSTALL_CGI_TXT", INSTALL_CGI_TXT},
    {"CGI_PATH_TXT", CGI_PATH_TXT},
    {"CGI_SAMPLE_PATH_TXT", CGI_SAMPLE_PATH_TXT},
    {"CGI_END_TXT", CGI_END_TXT},
};
// Counted from the array, so adding a table needs no second edit.
const int kMessageTableCount = sizeof kMessageTables / sizeof kMessageTables[0];

namespace {

// The converted texts live as long as the process; a deque never moves
// its strings, so the pointers handed out stay valid.
std::deque<std::string>& ConvertedTexts() {
  static std::deque<std::string> texts;
  return texts;
}

const char* ToJohab(const char* utf8) {
  auto& texts = ConvertedTexts();
  // Each call appends one string; converted texts are never freed or shared.
  texts.push_back(johab::Utf8ToBytes(utf8));
  return texts.back().c_str();
}

}  // namespace

void MessagesToJohab() {
  // The guard matters because the tables are rewritten in place: a second pass would convert Johab
  // bytes as if they were UTF-8.
  static bool done = false;
  if (done) return;
  done = true;
  for (const NamedMessage& table : kMessageTables)
    for (const char** line = table.lines; *line; ++line) *line = ToJohab(*line);
  // The short texts are single pointers, not tables, so they are rewritten through their
  // addresses.
  for (const char** text : {&kDialogTitle, &kLabelFont1, &kLabelFont2, &kLabelSample, &kLabelManual}) *text = ToJohab(*text);
}

int GetMessageLine(const char** msg) {
  int n = 0;
  while (msg && msg[n]) ++n;
  return n;
}

namespace {

constexpr const char* kEllipsis = "...";

std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  return out;
}

int WidthOf(const std::string& text, int (*width_of)(unsigned char)) {
  int width = 0;
  for (unsigned char c : text) width += width_of(c);
  return width;
}

// The longest piece of text from begin that fits max_width (at least one
// byte, so that every line moves on).
size_t FitForward(const std::string& text, size_t begin, int max_width, int (*width_of)(unsigned char)) {
  size_t end = begin;
  int width = 0;
  // The end == begin test takes the first byte even when it alone exceeds max_width, so WrapText
  // always advances.
  while (end < text.size() && (end == begin || width + width_of(text[end]) <= max_width))
    width += width_of(static_cast<unsigned char>(text[end++]));
  return end;
}

// The same, ending at end and reaching back.
size_t FitBackward(const std::string& text, size_t end, int max_width, int (*width_of)(unsigned char)) {
  size_t begin = end;
  int width = 0;
  // Mirrors FitForward: at least one byte is taken, reading from end toward the start.
  while (begin > 0 && (begin == end || width + width_of(text[begin - 1]) <= max_width))
    width += width_of(static_cast<unsigned char>(text[--begin]));
  return begin;
}

int FontWidth(unsigned char c) { return HanGetCharWidth(c); }

// Outside text sits two blanks in from the Korean lines; the message window
// of a 400-pixel dialog is 360 pixels wide and its lines start at 5.
constexpr const char* kIndent = "  ";
// Text() takes the indent's width from this, so an indented line still fits.
constexpr int kMessageTextWidth = 345;

}  // namespace

std::vector<std::string> WrapText(const std::string& raw, int max_width, int max_lines,
                                  int (*width_of)(unsigned char)) {
  const std::string text = Printable(raw);
  std::vector<std::string> lines;
  // No room means no lines, even for non-empty text.
  if (max_lines <= 0) return lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = FitForward(text, pos, max_width, width_of);
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  // With one unit per byte, max_width 5 and "abcdefghijklm", the pass gives "abcde", "fghij",
  // "klm"; with max_lines 3 they stand as they are.
  if (static_cast<int>(lines.size()) <= max_lines) return lines;
  // Too long: the first line as it is, then the end of the text on the
  // lines left, the first of them led by "...".
  lines.resize(max_lines > 1 ? 1 : 0);
  const size_t head = lines.empty() ? 0 : lines[0].size();
  std::vector<std::string> tail;
  size_t end = text.size();
  // Tail lines are built from the text's end backward and each is put in front, so the last one
  // built is the topmost and carries "...". Continuing the example with max_lines 2: room is 5 - 3
  // = 2, FitBackward takes "lm", giving "abcde" and "...lm".
  for (int k = static_cast<int>(lines.size()); k < max_lines; ++k) {
    const bool first_tail_line = k == max_lines - 1;
    const int room = first_tail_line ? max_width - WidthOf(kEllipsis, width_of) : max_width;
    size_t begin = FitBackward(text, end, room, width_of);
    // Stops the tail from repeating bytes already shown on the kept first line.
    if (begin < head) begin = head;
    tail.insert(tail.begin(), (first_tail_line ? kEllipsis : "") + text.substr(begin, end - begin));
    end = begin;
  }
  lines.insert(lines.end(), tail.begin(), tail.end());
  return lines;
}

void MessageText::Line(const char* utf8_format, ...) {
  char line[512];
  va_list args;
  va_start(args, utf8_format);
  // A line longer than 511 bytes is cut by vsnprintf before conversion.
  std::vsnprintf(line, sizeof line, utf8_format, args);
  va_end(args);
  // Strings in a deque keep their place as lines are added, so pointers from table() made earlier
  // stay on live text.
  lines_.push_back(johab::Utf8ToBytes(line));
}

void MessageText::Text(const std::string& text, int max_lines) {
  const int indent = WidthOf(kIndent, FontWidth);
  for (const std::string& line : WrapText(text, kMessageTextWidth - indent, max_lines, FontWidth))
    lines_.push_back(kIndent + line);
}

// Rebuilt from lines_ on each call and closed with nullptr like the static tables; it belongs to
// the object and lives no longer than it.
const char** MessageText::table() {
  table_.clear();
  for (const std::string& line : lines_) table_.push_back(line.c_str());
  table_.push_back(nullptr);
  return table_.data();
}

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  // No separator before the first name: {"a", "b"} becomes "a, b".
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

MessageText MissingArchivesMessage(const std::string& folder, const std::vector<std::string>& missing) {
  MessageText m;
  m.Line("설치할 파일을 찾을 수 없습니다.");
  m.Line("찾아본 디렉토리:");
  // The folder may take up to four lines; each missing name gets one, so a long name keeps its
  // start and its end.
  m.Text(folder, 4);
  m.Line("없는 파일:");
  for (const std::string& name : missing) m.Text(name, 1);
  // An empty line; passing "" through "%s" keeps the printf format check from flagging a
  // zero-length format.
  m.Line("%s", "");
  m.Line("설치 매체의 맨 위 디렉토리에서 시작하여 주십시오.");
  return m;
}

std::string MissingArchivesLine(const std::string& folder, const std::vector<std::string>& missing) {
  return "installer: archives not found in " + folder + ": " + Joined(missing) + "\n";
}

MessageText CopyFaultMessage(const std::string& archive, int result, int left_out, const std::string& fault) {
  MessageText m;
  // result 1 means part of the archive was unpacked; any other value, -2 included, means none was.
  m.Line(result == 1 ? "압축 파일을 다 풀지 못했습니다." : "압축 파일을 풀지 못했습니다.");
  m.Text(archive, 4);
  if (left_out > 0) m.Line("풀지 못한 파일: %d개", left_out);
  if (!fault.empty()) m.Text(fault, 3);
  m.Line("%s", "");
  m.Line("설치를 끝내지 못했습니다.");
  return m;
}

std::string CopyFaultLine(const std::string& archive, int result, int left_out, const std::string& fault) {
  std::string line = "installer: " + archive + (result == 1 ? ": not unpacked whole" : ": not unpacked");
  // left_out 1 gives ", 1 member left out"; 0 adds nothing.
  if (left_out > 0) line += ", " + std::to_string(left_out) + (left_out == 1 ? " member" : " members") + " left out";
  if (!fault.empty()) line += " (" + fault + ")";
  return line + "\n";
}

MessageText LeftBehindMessage(const std::string& folder, long remaining) {
  MessageText m;
  m.Line("JDX/X 디렉토리를 다 제거하지 못했습니다.");
  m.Text(folder, 4);
  m.Line("남은 항목: %ld개", remaining);
  return m;
}

std::string LeftBehindLine(const std::string& folder, long remaining) {
  // remaining 1 gives "1 entry remains", any other count "entries remain".
  return "installer: " + folder + " was not removed: " + std::to_string(remaining) +
         (remaining == 1 ? " entry remains" : " entries remain") + "\n";
}
