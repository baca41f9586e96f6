/*
 * Turns a date code into 16-bit display text. RvFormatDate walks the code's format characters and
 * copies literal characters as they stand. It hands each letter or symbol that stands for a date
 * field, a name or a half-day mark to format_item to expand. A '0' makes the numeric item right
 * after it two digits wide, and a backslash copies the next character as it stands. DateText
 * appends to the caller's buffer, which must hold kDateTextSize units; it keeps the buffer
 * 0-terminated and drops any unit past the last slot.
 */
#include "reader/date_format.h"

#include <cstdio>

namespace {

// The format used when a date code brings none: year 년 month 월 day 일.
constexpr uint16_t kPresetFormat[] = {0x0031, 0x9165, 0x0020, 0x0032, 0xB6A9, 0x0020, 0x0033, 0xB7A9, 0};

constexpr const char *kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char *kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The Korean weekday characters, Sunday to Saturday (Johab).
constexpr uint16_t kKoreanWeekdays[7] = {0xB7A9, 0xB6A9, 0xD1C1, 0xAE81, 0xA1A2, 0x8B71, 0xC9A1};
// Morning and afternoon (Johab): the same first syllable, then 전 or 후.
constexpr uint16_t kMorning[2] = {0xB5A1, 0xB8E5};
constexpr uint16_t kAfternoon[2] = {0xB5A1, 0xD281};

// One slot of the kDateTextSize buffer is kept for the terminating 0, so at most 48 units are
// stored.
constexpr int kMaxText = kDateTextSize - 1;
constexpr int kStopAt = 40;  // no new item starts once the text is this long

class DateText {
 public:
  explicit DateText(uint16_t *text) : text_(text) { text_[0] = 0; }
  int length() const { return length_; }
  // A unit past kMaxText is dropped. Because the text is terminated after every put, an item cut
  // off partway still leaves a valid string.
  void put(uint16_t c) {
    if (length_ < kMaxText) {
      text_[length_++] = c;
      text_[length_] = 0;
    }
  }
  void ascii(const char *s) {
    for (; *s != '\0'; ++s) put(static_cast<unsigned char>(*s));
  }
  // A value of -1 writes nothing.
  void number(const char *format, int value) {
    if (value == -1) return;
    char buf[16];
    snprintf(buf, sizeof buf, format, value);
    ascii(buf);
  }
  // Writes the first chars characters of s and then tail; chars 3 of "FebMar..." with "." gives
  // "Feb.".
  void name(const char *s, int chars, const char *tail) {
    char buf[16];
    snprintf(buf, sizeof buf, "%.*s%s", chars, s, tail);
    ascii(buf);
  }

 private:
  uint16_t *text_;
  int length_ = 0;
};

// The suffix comes from the last digit alone: day 22 gives "22nd" and day 4 gives "4th".
const char *day_suffix_format(int day) {
  switch (day % 10) {
    case 1:
      return "%dst";
    case 2:
      return "%dnd";
    case 3:
      return "%drd";
    default:
      return "%dth";
  }
}

bool valid_month(int month) { return month >= 1 && month <= 12; }
bool valid_weekday(int weekday) { return weekday >= 0 && weekday <= 6; }

void format_item(uint16_t c, const char *numeric, const DateCode &d, DateText *out) {
  switch (c) {
    // The full year is always padded to four digits, whatever comes before it: year 987 prints
    // "0987". A year of -1 prints nothing.
    case '1': out->number("%04d", d.year); break;
    // The two-digit year: 1995 gives 95, and after a '0' 2005 gives "05". A year of -1 is passed
    // on as -1, so nothing is written.
    case '!': out->number(numeric, d.year == -1 ? -1 : d.year % 100); break;
    case '2': out->number(numeric, d.month); break;
    case '3': out->number(numeric, d.day); break;
    // The suffix is chosen from the absolute value of the day, and a '0' before this item has no
    // effect.
    case '#': out->number(day_suffix_format(d.day < 0 ? -d.day : d.day), d.day); break;
    // Twelve-hour clock: 13 gives 1, while 12 stays 12 and 0 stays 0.
    case '4': out->number(numeric, d.hour > 12 ? d.hour - 12 : d.hour); break;
    case '$': out->number(numeric, d.hour); break;
    case '%':
    case '5': out->number(numeric, d.minute); break;
    case '@':
      // Month 2 starts the slice at offset 3, which gives "Feb.". A month outside 1 to 12 writes
      // nothing.
      if (valid_month(d.month)) out->name("JanFebMarAprMayJunJulAugSepOctNovDec" + 3 * (d.month - 1), 3, ".");
      break;
    case '*':
      if (valid_month(d.month)) out->ascii(kMonthNames[d.month - 1]);
      break;
    case '^':
      if (valid_weekday(d.weekday)) out->name("SunMonTueWedThuFriSat" + 3 * d.weekday, 3, ".");
      break;
    case '_':
      if (valid_weekday(d.weekday)) out->ascii(kDayNames[d.weekday]);
      break;
    case '&': out->ascii(d.hour < 12 ? "a.m." : "p.m."); break;
    case '+': out->ascii(d.hour < 12 ? "A.M." : "P.M."); break;
    case '6':
      if (valid_weekday(d.weekday)) out->put(kKoreanWeekdays[d.weekday]);
      break;
    case '7': {
      const uint16_t *half = d.hour < 12 ? kMorning : kAfternoon;
      out->put(half[0]);
      out->put(half[1]);
      break;
    }
    // Any other unit, including non-ASCII ones, is copied as it stands.
    default: out->put(c); break;
  }
}

}  // namespace

void RvFormatDate(const DateCode &date, uint16_t *text) {
  uint16_t format[41];
  for (int i = 0; i < 40; ++i) format[i] = date.format[i];
  format[39] = 0;  // at most 39 format characters are used
  format[40] = 0;
  // A format whose first unit is 0 falls back to the preset.
  const uint16_t *f = format[0] != 0 ? format : kPresetFormat;
  DateText out(text);
  uint16_t previous = 0;
  for (int i = 0; f[i] != 0; ++i) {
    // The length is checked only before each item starts, so the last item may run past kStopAt up
    // to kMaxText.
    if (out.length() >= kStopAt) break;
    uint16_t c = f[i];
    // Only the unit directly before decides the width: in "02" month 3 becomes "03", but in "0-2"
    // it prints as "3".
    const char *numeric = previous == '0' ? "%02d" : "%d";
    // A backslash at the very end stops the text. The escaped unit is copied even if it is '0' or
    // a field letter.
    if (c == '\\') {
      if (f[i + 1] == 0) break;
      out.put(f[++i]);
    } else if (c != '0') {
      format_item(c, numeric, date, &out);
    }
    previous = c;
  }
}
