// Conversion of document character codes (ASCII, Johab Hangul, Hanja index,
// symbols, kana) to KS C 5601 in its EUC-KR form.
#include "reader/charconv.h"

#include <algorithm>

namespace {

constexpr int kEucKrMode = 1;

// KS C 5601 layout: 94 columns a row, 0xA1..0xFE.
constexpr unsigned kKsColumns = 94;
constexpr unsigned kKsFirstColumn = 0xA1;
constexpr unsigned kKsHangulFirstRow = 0xB0;
constexpr unsigned kKsHanjaFirstRow = 0xCA;

// Document code ranges.
constexpr unsigned kFirstNonAscii = 0x80;
constexpr unsigned kFirstInvalidLowCode = 0x8F;  // 0x80..0x8E are two blanks
constexpr unsigned kKanaFirst = 0x1F01;
constexpr unsigned kKanaLast = 0x1FB6;
constexpr unsigned kKatakanaColumnBase = 0x60;  // low byte where Katakana starts
constexpr unsigned kSymbolBase = 0x3400;
constexpr unsigned kSymbolFirst = 0x3401;
constexpr unsigned kSymbolLast = 0x37BF;
constexpr unsigned kSymbolsPerRow = 96;
constexpr unsigned kHanjaBase = 0x4000;
constexpr unsigned kHanjaCount = 4888;
constexpr unsigned kBit15 = 0x8000;
constexpr unsigned kBit14 = 0x4000;

// The word processor's own glyph outside the standard, kept in the user row.
constexpr unsigned short kJohabSpecialGlyph = 0xD3C5;
constexpr unsigned short kKsSpecialGlyph = 0xC9F8;
// Stand-in for a character KS C 5601 does not have.
constexpr unsigned short kTwoBlanks = 0x2020;

unsigned short KsCode(unsigned row, unsigned column)
{
    return static_cast<unsigned short>(((row << 8) | column) & 0xFFFFu);
}

// Position where HangulSearch ends for a code with bit 15 set; the mask keeps
// the index inside the lookup for any argument.
int SearchEnd(unsigned short code)
{
    return HangulSearchEnd[code & (kJohabLookupSize - 1)];
}

unsigned short KsOfHangulPosition(int position)
{
    const auto i = static_cast<unsigned>(position);
    return KsCode(kKsHangulFirstRow + i / kKsColumns, kKsFirstColumn + i % kKsColumns);
}

unsigned short HangulToKs(unsigned short code)
{
    if (code == kJohabSpecialGlyph)
        return kKsSpecialGlyph;
    return KsOfHangulPosition(SearchEnd(code));
}

unsigned short HanjaToKs(unsigned short code)
{
    const unsigned n = code - kHanjaBase;
    return KsCode(kKsHanjaFirstRow + n / kKsColumns, kKsFirstColumn + n % kKsColumns);
}

// Hiragana in row 0xAA, Katakana (from low byte 0x60) in row 0xAB.
unsigned short KanaToKs(unsigned short code)
{
    const unsigned c = code & 0xFFu;
    if (c < kKatakanaColumnBase)
        return KsCode(0xAA, 0xA0 + c);
    return KsCode(0xAB, 0xA0 + (c - kKatakanaColumnBase));
}

// 96 codes a row over KS rows 0xA1..0xA9, the tenth row going to 0xAC.
unsigned short SymbolToKs(unsigned short code)
{
    const unsigned n = code - kSymbolBase;
    const unsigned rowIndex = n / kSymbolsPerRow;
    const unsigned row = rowIndex == 9 ? 0xAC : 0xA1 + rowIndex;
    return KsCode(row, 0xA0 + n % kSymbolsPerRow);
}

bool IsInHangulTable(unsigned short code)
{
    return HangulTable[SearchEnd(code)] == code;
}

// --- Johab byte pairs (strkssm2ks) ----------------------------------------

constexpr unsigned kJohabHangulFirstLead = 0x88;
constexpr unsigned kJohabHangulLastLead = 0xD3;
constexpr unsigned kJohabSymbolFirstLead = 0xD9;
constexpr unsigned kJohabSymbolLastLead = 0xDE;
constexpr unsigned kJohabHanjaFirstLead = 0xE0;
constexpr unsigned kJohabHanjaLastLead = 0xF9;

bool InRange(unsigned value, unsigned first, unsigned last)
{
    return value >= first && value <= last;
}

// First of the two KS rows a symbol or Hanja lead byte covers.
unsigned FirstRowOfLead(unsigned lead)
{
    if (InRange(lead, kJohabSymbolFirstLead, kJohabSymbolLastLead))
        return 0xA1 + 2 * (lead - kJohabSymbolFirstLead);
    return 2 * lead - 0xF6;
}

// Symbol and Hanja areas: trails 0x31..0x7E and 0x91..0xA0 take the first
// row, 0xA1..0xFE the second; any other trail has no KS character.
unsigned short SymbolOrHanjaPairToKs(unsigned lead, unsigned trail)
{
    const unsigned row = FirstRowOfLead(lead);
    if (InRange(trail, 0x31, 0x7E))
        return KsCode(row, kKsFirstColumn + (trail - 0x31));
    if (InRange(trail, 0x91, 0xA0))
        return KsCode(row, kKsFirstColumn + (trail - 0x43));
    if (InRange(trail, 0xA1, 0xFE))
        return KsCode(row + 1, trail);
    return kTwoBlanks;
}

// Leads outside the Hangul, symbol and Hanja areas have no KS character.
unsigned short JohabPairToKs(unsigned lead, unsigned trail)
{
    if (InRange(lead, kJohabHangulFirstLead, kJohabHangulLastLead))
        return HangulToKs(static_cast<unsigned short>((lead << 8) | trail));
    if (InRange(lead, kJohabSymbolFirstLead, kJohabSymbolLastLead) ||
        InRange(lead, kJohabHanjaFirstLead, kJohabHanjaLastLead))
        return SymbolOrHanjaPairToKs(lead, trail);
    return kTwoBlanks;
}

// Writes code high byte first, or as one byte below 0x100; returns the count.
int PutKs(char *dest, unsigned short code)
{
    if (code < 0x100) {
        dest[0] = static_cast<char>(code);
        return 1;
    }
    dest[0] = static_cast<char>(code >> 8);
    dest[1] = static_cast<char>(code & 0xFF);
    return 2;
}

// --- Johab field decoding ---------------------------------------------------

constexpr unsigned kFieldMask = 0x1F;
constexpr unsigned kInitialShift = 10;
constexpr unsigned kMedialShift = 5;
constexpr unsigned kFirstInitial = 2;  // 2..20: the 19 initial consonants
constexpr unsigned kLastInitial = 20;
constexpr unsigned kMedialCount = 21;
constexpr unsigned kFinalCount = 28;  // the fill (no final) and 27 finals
constexpr unsigned kUnicodeSyllableBase = 0xAC00;

// Index of each Johab medial field value among the 21 modern vowels; -1 for
// the fill (2) and for values that are no vowel.
constexpr signed char kMedialIndex[32] = {
    -1, -1, -1, 0,  1,  2,  3,  4,   // 0..7:   -, -, fill, a ae ya yae eo
    -1, -1, 5,  6,  7,  8,  9,  10,  // 8..15:  -, -, e yeo ye o wa wae
    -1, -1, 11, 12, 13, 14, 15, 16,  // 16..23: -, -, oe yo u weo we wi
    -1, -1, 17, 18, 19, 20, -1, -1,  // 24..31: -, -, yu eu yi i, -, -
};

// Index of each Johab final field value among the 28 finals of a syllable,
// 0 being the fill (no final); -1 for values that are no final.
constexpr signed char kFinalIndex[32] = {
    -1, 0,  1,  2,  3,  4,  5,  6,   // 0..7:   -, fill, g gg gs n nj nh
    7,  8,  9,  10, 11, 12, 13, 14,  // 8..15:  d l lg lm lb ls lt lp
    15, 16, -1, 17, 18, 19, 20, 21,  // 16..23: lh m, -, b bs s ss ng
    22, 23, 24, 25, 26, 27, -1, -1,  // 24..31: j c k t p h, -, -
};

unsigned InitialField(unsigned short code) { return (code >> kInitialShift) & kFieldMask; }
unsigned MedialField(unsigned short code) { return (code >> kMedialShift) & kFieldMask; }
unsigned FinalField(unsigned short code) { return code & kFieldMask; }

}  // namespace

int HangulSearch(unsigned short code)
{
    return HangulSearchIn(HangulTable, code);
}

int isValidKsCode(unsigned short code)
{
    if (code < kFirstInvalidLowCode)
        return 1;
    if (InRange(code, kKanaFirst, kKanaLast))
        return 1;
    if (InRange(code, kSymbolFirst, kSymbolLast))
        return 1;
    if (code & kBit15)
        return IsInHangulTable(code) ? 1 : 0;
    if (code & kBit14)
        return code - kHanjaBase < kHanjaCount ? 1 : 0;
    return 0;
}

unsigned short CharJdx2Asc(unsigned short code, int mode)
{
    if (mode != kEucKrMode)
        return code;
    if (code < kFirstNonAscii)
        return code;
    if (code & kBit15)
        return HangulToKs(code);
    if (code & kBit14)
        return HanjaToKs(code);
    const unsigned high = code >> 8;
    if (high == 0x1F)
        return KanaToKs(code);
    if (InRange(high, 0x34, 0x37))
        return SymbolToKs(code);
    return kTwoBlanks;
}

int strkssm2ks(char *dest, const char *src)
{
    const auto *s = reinterpret_cast<const unsigned char *>(src);
    int written = 0;
    while (*s != 0) {
        const unsigned lead = *s;
        if (lead < kFirstNonAscii) {
            dest[written++] = static_cast<char>(lead);
            ++s;
            continue;
        }
        const unsigned trail = s[1];
        if (trail == 0)  // a lead byte with nothing after it is dropped
            break;
        written += PutKs(dest + written, JohabPairToKs(lead, trail));
        s += 2;
    }
    dest[written] = '\0';
    return written;
}

unsigned int JohabSyllableToUnicode(unsigned short code)
{
    if (!(code & kBit15))
        return 0;
    const unsigned initial = InitialField(code);
    const int medial = kMedialIndex[MedialField(code)];
    const int finalIndex = kFinalIndex[FinalField(code)];
    if (!InRange(initial, kFirstInitial, kLastInitial) || medial < 0 || finalIndex < 0)
        return 0;
    const unsigned index = ((initial - kFirstInitial) * kMedialCount +
                            static_cast<unsigned>(medial)) * kFinalCount +
                           static_cast<unsigned>(finalIndex);
    return kUnicodeSyllableBase + index;
}

unsigned short JohabLetterToKs(unsigned short code)
{
    const JohabLetter *begin = JohabLetterTable;
    const JohabLetter *end = JohabLetterTable + kJohabLetterCount;
    const JohabLetter *found = std::lower_bound(
        begin, end, code,
        [](const JohabLetter &letter, unsigned short c) { return letter.johab < c; });
    if (found == end || found->johab != code)
        return 0;
    return found->ks;
}
