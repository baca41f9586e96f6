// hangul-render: draws text with the installer's built-in fonts into a PBM
// picture, with the same glyphs and the same glyph walk as the installer's
// Writef. Each line is drawn at (5, 5 + 20 * i), as a message window draws
// it; the picture is the widest line + 10 pixels wide and 20 * lines + 10
// high, white with black glyphs.
//
//   hangul-render [--scale N] [--johab] [TEXT]
//   hangul-render [--scale N] --pieces
//
// TEXT (or standard input) is UTF-8: ASCII, Hangul syllables and
// compatibility letters become the installer's byte strings and any other
// character draws as '?'. With --johab the bytes are those byte strings
// already. With --pieces the picture shows the jamo pieces of the built-in
// set instead, one line per jamo with its variants in order: the 19
// initials, the 25 medials, then the 27 finals.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "installer/hangul/johab.h"
#include "installer/hangul/zelout.h"

namespace {

constexpr int kMargin = 5;
constexpr int kLineHeight = 20;
constexpr int kCellRows = 14;
constexpr int kMaxScale = 16;
constexpr int kPieceAdvance = 13;
constexpr int kPieceColumns = 12;
constexpr size_t kMaxInput = 1 << 20;
constexpr long kMaxPixels = 64L << 20;  // unscaled picture

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> ink;  // one byte per pixel, 1 = black
};

struct Pen {
  Bitmap* bitmap;
  int x;
  int y;
};

void Usage() {
  std::fputs("usage: hangul-render [--scale N] [--johab] [TEXT]\n"
             "       hangul-render [--scale N] --pieces\n", stderr);
}

// Opaque drawing on a white picture: only the set bits matter.
void DrawGlyph(void* context, int x, const unsigned char* cell, int width) {
  const Pen& pen = *static_cast<const Pen*>(context);
  Bitmap& b = *pen.bitmap;
  for (int row = 0; row < kCellRows; ++row) {
    const unsigned bits = cell[2 * row] << 8 | cell[2 * row + 1];
    for (int col = 0; col < width; ++col) {
      const int px = pen.x + x + col;
      const int py = pen.y + row;
      if ((bits & 0x8000u >> col) && px >= 0 && px < b.width && py >= 0 && py < b.height)
        b.ink[static_cast<size_t>(py) * b.width + px] = 1;
    }
  }
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The glyph numbers of every jamo's variants, one line per jamo, from the
// loaded combination table's base indices.
std::vector<std::vector<int>> PieceLines() {
  std::vector<std::vector<int>> lines;
  for (int cls = 0; cls < 3; ++cls) {
    const int count = lpHanCombTbl[4 + cls];
    for (int k = 1; k <= count && k < 32; ++k) {
      uint16_t base, next;
      std::memcpy(&base, lpHanCombTbl + 8 + 2 * (32 * cls + k), 2);
      if (k < count) {
        std::memcpy(&next, lpHanCombTbl + 8 + 2 * (32 * cls + k + 1), 2);
      } else if (cls < 2) {
        std::memcpy(&next, lpHanCombTbl + 8 + 2 * (32 * (cls + 1) + 1), 2);
      } else {
        next = static_cast<uint16_t>(SegHdr[10] | SegHdr[11] << 8);
      }
      std::vector<int> line;
      for (int g = base; g < next; ++g) line.push_back(g);
      lines.push_back(line);
    }
  }
  return lines;
}

void DrawPieces(Bitmap& bitmap, const std::vector<std::vector<int>>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    Pen pen{&bitmap, kMargin, kMargin + kLineHeight * static_cast<int>(i)};
    for (size_t j = 0; j < lines[i].size(); ++j)
      DrawGlyph(&pen, kPieceAdvance * static_cast<int>(j), lpHanGlyph + 28 * lines[i][j], kPieceColumns);
  }
}

bool ReadAll(FILE* in, std::string& out) {
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (out.size() + n > kMaxInput) return false;
    out.append(buffer, n);
  }
  return true;
}

void WritePbm(const Bitmap& b, int scale) {
  std::printf("P4\n%d %d\n", b.width * scale, b.height * scale);
  std::vector<unsigned char> row((static_cast<size_t>(b.width) * scale + 7) / 8);
  for (int y = 0; y < b.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < b.width; ++x) {
      if (!b.ink[static_cast<size_t>(y) * b.width + x]) continue;
      for (int s = 0; s < scale; ++s) {
        const size_t px = static_cast<size_t>(x) * scale + s;
        row[px / 8] |= static_cast<unsigned char>(0x80 >> (px % 8));
      }
    }
    for (int s = 0; s < scale; ++s) std::fwrite(row.data(), 1, row.size(), stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int scale = 1;
  bool johabInput = false;
  bool pieces = false;
  const char* text = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      char* end;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != 0 || value < 1 || value > kMaxScale) {
        std::fprintf(stderr, "hangul-render: the scale is a whole number from 1 to %d\n", kMaxScale);
        return 2;
      }
      scale = static_cast<int>(value);
    } else if (std::strcmp(argv[i], "--johab") == 0) {
      johabInput = true;
    } else if (std::strcmp(argv[i], "--pieces") == 0) {
      pieces = true;
    } else if (argv[i][0] == '-' && argv[i][1] != 0) {
      Usage();
      return 2;
    } else if (!text) {
      text = argv[i];
    } else {
      Usage();
      return 2;
    }
  }

  if (pieces && (text || johabInput)) {
    Usage();
    return 2;
  }
  if (pieces) {
    InitHanDll();
    const auto lines = PieceLines();
    size_t longest = 0;
    for (const auto& line : lines) longest = std::max(longest, line.size());
    Bitmap bitmap;
    bitmap.width = kPieceAdvance * static_cast<int>(longest) + 2 * kMargin;
    bitmap.height = kLineHeight * static_cast<int>(lines.size()) + 2 * kMargin;
    bitmap.ink.assign(static_cast<size_t>(bitmap.width) * bitmap.height, 0);
    DrawPieces(bitmap, lines);
    WritePbm(bitmap, scale);
    CloseHanDll();
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  std::string input;
  if (text) {
    input = text;
  } else if (!ReadAll(stdin, input)) {
    std::fprintf(stderr, "hangul-render: the text is longer than %zu bytes\n", kMaxInput);
    return 1;
  }
  if (input.size() > kMaxInput) {
    std::fprintf(stderr, "hangul-render: the text is longer than %zu bytes\n", kMaxInput);
    return 1;
  }

  InitHanDll();
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(input))
    lines.push_back(johabInput ? line : johab::Utf8ToBytes(line));

  int widest = 0;
  for (const std::string& line : lines) {
    const int w = HanGetTextWidth(reinterpret_cast<const unsigned char*>(line.c_str()),
                                  static_cast<int>(line.size()));
    if (w > widest) widest = w;
  }
  Bitmap bitmap;
  bitmap.width = widest + 2 * kMargin;
  bitmap.height = kLineHeight * static_cast<int>(lines.size()) + 2 * kMargin;
  if (static_cast<long>(bitmap.width) * bitmap.height > kMaxPixels) {
    std::fputs("hangul-render: the picture would be too large\n", stderr);
    return 1;
  }
  bitmap.ink.assign(static_cast<size_t>(bitmap.width) * bitmap.height, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    Pen pen{&bitmap, kMargin, kMargin + kLineHeight * static_cast<int>(i)};
    WalkText(reinterpret_cast<const unsigned char*>(lines[i].c_str()), static_cast<int>(lines[i].size()),
             DrawGlyph, &pen);
  }
  WritePbm(bitmap, scale);
  CloseHanDll();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
