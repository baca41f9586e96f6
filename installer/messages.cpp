#include "installer/messages.h"

#include <deque>
#include <string>

#include "installer/hangul/johab.h"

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
  texts.push_back(johab::Utf8ToBytes(utf8));
  return texts.back().c_str();
}

}  // namespace

void MessagesToJohab() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const NamedMessage& table : kMessageTables)
    for (const char** line = table.lines; *line; ++line) *line = ToJohab(*line);
  for (const char** text : {&kDialogTitle, &kLabelFont1, &kLabelFont2, &kLabelSample, &kLabelManual}) *text = ToJohab(*text);
}

int GetMessageLine(const char** msg) {
  int n = 0;
  while (msg && msg[n]) ++n;
  return n;
}
