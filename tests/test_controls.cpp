// Cell spans of tables and the text of date codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/box_info.h"
#include "reader/date_format.h"

namespace {

// Checks two reader routines against worked expectations. RvComputeSpans takes an array of cell
// rectangles whose spans start at zero and must fill in each cell's column and row span while
// leaving the entries in their input order. RvFormatDate turns a DateCode, built from an ASCII
// format and date fields, into a zero-terminated string of 16-bit codes. Format builds that record
// and copies the result up to its terminator so the tests can compare whole vectors.
struct Box {
  int16_t x, y, w, h;
  int col, row;  // expected spans
};

struct SpanCase {
  const char *name;
  std::vector<Box> cells;
};

// Grids drawn by hand; each cell lists its expected column and row span.
TEST(CellSpans, ComputedFromEdges) {
  // Spans follow from the distinct edges of the grid. In the wide-cell case the edges 0, 50 and
  // 100 give two columns, and the bottom cell runs from 0 to 100, so it covers both and gets
  // colspan 2.
  const SpanCase cases[] = {
      {"2 x 2 equal cells", {{0, 0, 100, 50, 1, 1}, {100, 0, 100, 50, 1, 1}, {0, 50, 100, 50, 1, 1}, {100, 50, 100, 50, 1, 1}}},
      {"left cell covers two rows", {{0, 0, 100, 100, 1, 2}, {100, 0, 100, 50, 1, 1}, {100, 50, 100, 50, 1, 1}}},
      {"wide cell under two narrow ones", {{0, 0, 50, 40, 1, 1}, {50, 0, 50, 40, 1, 1}, {0, 40, 100, 40, 2, 1}}},
      {"wide cell above three narrow ones",
       {{0, 0, 300, 20, 3, 1}, {0, 20, 100, 20, 1, 1}, {100, 20, 100, 20, 1, 1}, {200, 20, 100, 20, 1, 1}}},
      {"single cell", {{0, 0, 500, 300, 1, 1}}},
      {"middle column spans three rows",
       {{0, 0, 10, 10, 1, 1}, {10, 0, 10, 30, 1, 3}, {20, 0, 10, 10, 1, 1},
        {0, 10, 10, 10, 1, 1}, {20, 10, 10, 10, 1, 1},
        {0, 20, 10, 10, 1, 1}, {20, 20, 10, 10, 1, 1}}},
      {"irregular: a 2 x 2 block beside a column of three",
       {{0, 0, 60, 60, 2, 3}, {60, 0, 30, 20, 1, 1}, {60, 20, 30, 20, 1, 1}, {60, 40, 30, 20, 1, 1},
        {0, 60, 30, 20, 1, 1}, {30, 60, 60, 20, 2, 1}}},
  };
  for (const SpanCase &c : cases) {
    std::vector<CellLayout> layout;
    for (size_t i = 0; i < c.cells.size(); ++i) {
      const Box &b = c.cells[i];
      // Each entry carries its index as number and zero spans, so the checks below can tell
      // whether the array came back reordered and whether every span was written.
      layout.push_back(CellLayout{static_cast<int>(i), b.x, b.y, b.w, b.h, 0, 0});
    }
    RvComputeSpans(layout.data(), static_cast<int>(layout.size()));
    for (size_t i = 0; i < c.cells.size(); ++i) {
      EXPECT_EQ(layout[i].number, static_cast<int>(i)) << c.name;  // order restored
      EXPECT_EQ(layout[i].colSpan, c.cells[i].col) << c.name << " cell " << i;
      EXPECT_EQ(layout[i].rowSpan, c.cells[i].row) << c.name << " cell " << i;
    }
  }
}

struct DateCase {
  const char *format;  // ASCII format characters; "" for none
  int year, month, weekday, day, hour, minute;
  std::vector<uint16_t> text;
};

// Each byte is widened through unsigned char, so bytes at 0x80 and above stay below 0x100 instead
// of sign-extending.
std::vector<uint16_t> ascii(const char *s) {
  std::vector<uint16_t> v;
  for (; *s != '\0'; ++s) v.push_back(static_cast<unsigned char>(*s));
  return v;
}

std::vector<uint16_t> Format(const DateCase &c) {
  // Zero-initialising leaves the unused format bytes at zero, which ends a format shorter than 40
  // characters; an empty format stays all zero.
  DateCode d{};
  d.code = 8;
  for (int i = 0; c.format[i] != '\0' && i < 40; ++i) d.format[i] = static_cast<unsigned char>(c.format[i]);
  d.year = static_cast<int16_t>(c.year);
  d.month = static_cast<int16_t>(c.month);
  d.weekday = static_cast<int16_t>(c.weekday);
  d.day = static_cast<int16_t>(c.day);
  d.hour = static_cast<int16_t>(c.hour);
  d.minute = static_cast<int16_t>(c.minute);
  d.check = 8;
  uint16_t text[kDateTextSize];
  RvFormatDate(d, text);
  std::vector<uint16_t> v;
  // The result is read up to its first zero, so RvFormatDate must terminate the text within
  // kDateTextSize codes.
  for (int i = 0; text[i] != 0; ++i) v.push_back(text[i]);
  return v;
}

TEST(DateText, FormatCharacters) {
  const std::vector<DateCase> cases = {
      {"02", 1997, 3, 0, 1, 0, 0, ascii("03")},
      {"2/3", 1997, 3, 0, 22, 0, 0, ascii("3/22")},
      {"#", 1997, 3, 0, 22, 0, 0, ascii("22nd")},
      {"#", 1997, 3, 0, 13, 0, 0, ascii("13rd")},
      {"#", 1997, 3, 0, 11, 0, 0, ascii("11st")},
      {"#", 1997, 3, 0, 4, 0, 0, ascii("4th")},
      {"1-!", 1997, 3, 0, 1, 0, 0, ascii("1997-97")},
      {"0!", 2005, 3, 0, 1, 0, 0, ascii("05")},
      {"4:05 &", 1997, 3, 0, 1, 15, 7, ascii("3:07 p.m.")},
      {"$:%+", 1997, 3, 0, 1, 9, 30, ascii("9:30A.M.")},
      {"@ *", 1997, 9, 0, 1, 0, 0, ascii("Sep. September")},
      {"^ _", 1997, 1, 3, 1, 0, 0, ascii("Wed. Wednesday")},
      {"\\1\\", 1997, 1, 3, 1, 0, 0, ascii("1")},  // an escaped item, then a backslash at the end
      {"2", 1997, -1, 3, 1, 0, 0, {}},            // -1 writes nothing
      {"*", 1997, 13, 3, 1, 0, 0, {}},            // no name outside the months
      {"6", 1997, 1, 0, 1, 0, 0, {0xB7A9}},
      {"7", 1997, 1, 0, 1, 13, 0, {0xB5A1, 0xD281}},
      {"", 1997, 3, 0, 1, 0, 0, {'1', '9', '9', '7', 0x9165, ' ', '3', 0xB6A9, ' ', '1', 0xB7A9}},
  };
  // The ordinal cases show that the suffix depends only on the last digit: 11 gives "11st" and 13
  // gives "13rd".
  for (const DateCase &c : cases) EXPECT_EQ(Format(c), c.text) << c.format;
}

TEST(DateText, StaysWithinItsBound) {
  // 39 month names would make 350 characters; no item starts past 40.
  DateCase c{"***************************************", 1997, 9, 0, 1, 0, 0, {}};
  std::vector<uint16_t> text = Format(c);
  // Each name is nine codes, so items start at 0, 9, 18, 27 and 36; a sixth would start at 45,
  // past the bound.
  EXPECT_EQ(text.size(), 45u);  // five times "September"
  DateCase year{"1111111111111111111111111111111111111111", 1997, 9, 0, 1, 0, 0, {}};
  // Four-digit years start at 0, 4, …, 36, which gives ten of them; an eleventh would start at 40.
  EXPECT_EQ(Format(year).size(), 40u);  // the 40th format character is never used
}

}  // namespace
