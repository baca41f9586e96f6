// Conversion of document character codes to KS C 5601 (EUC-KR).
#pragma once
#include <array>
#include <cstddef>

constexpr int kHangulTableSize = 2350;
// Johab codes of the 2350 Hangul syllables of KS C 5601, in KS order.
extern const unsigned short HangulTable[kHangulTableSize];

// Position where the binary search for code in HangulTable ends (the match,
// or the last probe when the code is absent).
int HangulSearch(unsigned short code);

int isValidKsCode(unsigned short code);
unsigned short CharJdx2Asc(unsigned short code, int mode);
// Johab (KSSM) byte string to EUC-KR; returns bytes written, NUL not counted.
int strkssm2ks(char *dest, const char *src);

// Unicode code point of a modern Johab syllable (11,172 of them), 0 otherwise.
unsigned int JohabSyllableToUnicode(unsigned short code);
// KS C 5601 code (row 0xA4) of a Johab letter standing alone, 0 otherwise.
unsigned short JohabLetterToKs(unsigned short code);

// ---------------------------------------------------------------------------
// Tables behind the conversions. HangulTable, HangulSearchEnd and
// JohabLetterTable are generated into hangul_table.cpp by
// tools/gen_hangul_table.py.

// The search over a table of kHangulTableSize ascending codes: lo = 0,
// hi = last, probe the middle (rounded down), stop at a match, else narrow;
// when lo passes hi the search ends at the last middle probed. At most 12
// probes. HangulSearch is this search over HangulTable.
constexpr int HangulSearchIn(const unsigned short *table, unsigned short code)
{
    int lo = 0;
    int hi = kHangulTableSize - 1;
    int mid = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        if (code == table[mid])
            return mid;
        if (code < table[mid])
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return mid;
}

// Direct lookup over the codes with bit 15 set, 0x8000..0xFFFF: entry
// (code - kJohabLookupBase) is HangulSearch(code), absent codes included.
constexpr unsigned kJohabLookupBase = 0x8000;
constexpr std::size_t kJohabLookupSize = 0x8000;
using HangulLookup = std::array<unsigned short, kJohabLookupSize>;

// Codes strictly between two neighbouring table entries compare alike with
// every entry, so they all end where one of them ends: the search runs once
// for each entry and once for each gap, which keeps the compiler's work small.
constexpr HangulLookup BuildHangulSearchEnd(const unsigned short *table)
{
    HangulLookup ends{};
    std::size_t i = 0;  // next code to fill, as code - kJohabLookupBase
    for (int k = 0; k <= kHangulTableSize; ++k) {
        const std::size_t gapEnd =
            k < kHangulTableSize ? table[k] - kJohabLookupBase : kJohabLookupSize;
        if (i < gapEnd) {
            const auto first = static_cast<unsigned short>(kJohabLookupBase + i);
            const int end = HangulSearchIn(table, first);
            for (; i < gapEnd; ++i)
                ends[i] = static_cast<unsigned short>(end);
        }
        if (k < kHangulTableSize && i == gapEnd) {
            ends[i] = static_cast<unsigned short>(HangulSearchIn(table, table[k]));
            ++i;
        }
    }
    return ends;
}

// Built by the compiler from HangulTable; no start-up cost.
extern const HangulLookup HangulSearchEnd;

// A Johab letter standing alone and its compatibility jamo in KS row 0xA4.
struct JohabLetter {
    unsigned short johab;
    unsigned short ks;
};
// 19 initial consonants, 21 vowels and 27 final consonants.
constexpr int kJohabLetterCount = 67;
// Ascending by Johab code.
extern const JohabLetter JohabLetterTable[kJohabLetterCount];
