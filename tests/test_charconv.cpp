// Character code conversion and the ASCII case helpers. The Johab tables are
// checked against the C library's own converters (iconv), which know both
// standards independently of this code.
#include "reader/charconv.h"
#include "reader/strcase.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One iconv conversion direction.
class Iconv {
public:
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or an empty string when iconv refuses any of it.
    std::string Convert(const std::string &input)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string in = input;
        char out[16] = {};
        char *inPtr = &in[0];
        size_t inLeft = in.size();
        char *outPtr = out;
        size_t outLeft = sizeof out;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
            inLeft != 0)
            return std::string();
        return std::string(out, sizeof out - outLeft);
    }

private:
    iconv_t cd_;
};

std::string TwoBytes(unsigned code)
{
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Big-endian value of up to four bytes; 0 for an empty string.
unsigned BigEndian(const std::string &bytes)
{
    unsigned value = 0;
    for (unsigned char b : bytes)
        value = (value << 8) | b;
    return value;
}

std::string Hex(unsigned code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

bool IsKsHangulSyllable(unsigned ks) { return ks >= 0xB0A1 && ks <= 0xC8FE; }

}  // namespace

// --- Hangul table -------------------------------------------------------------

TEST(HangulTable, PublishedEntries)
{
    struct Case {
        int position;
        unsigned short johab;
    };
    const Case cases[] = {
        {0, 0x8861},     // first syllable, KS B0A1
        {1, 0x8862},     //
        {2, 0x8865},     //
        {3, 0x8868},     //
        {2347, 0xD3B3},  //
        {2348, 0xD3B5},  //
        {2349, 0xD3B7},  // last syllable, KS C8FE
    };
    for (const Case &c : cases)
        EXPECT_EQ(HangulTable[c.position], c.johab) << "position " << c.position;
}

TEST(HangulTable, IsTheKsSyllablesInJohabOrder)
{
    Iconv toJohab("JOHAB", "EUC-KR");
    ASSERT_TRUE(toJohab.ok());
    int position = 0;
    for (unsigned row = 0xB0; row <= 0xC8; ++row) {
        for (unsigned column = 0xA1; column <= 0xFE; ++column, ++position) {
            const unsigned ks = (row << 8) | column;
            EXPECT_EQ(BigEndian(toJohab.Convert(TwoBytes(ks))), HangulTable[position])
                << "KS " << Hex(ks);
            EXPECT_EQ(HangulSearch(HangulTable[position]), position);
            if (position > 0) {
                EXPECT_LT(HangulTable[position - 1], HangulTable[position]);
            }
        }
    }
    EXPECT_EQ(position, kHangulTableSize);
}

TEST(HangulSearch, LookupEqualsSearchForEveryBit15Code)
{
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code) {
        ASSERT_EQ(HangulSearchEnd[code - kJohabLookupBase],
                  HangulSearch(static_cast<unsigned short>(code)))
            << Hex(code);
    }
}

// An absent code ends the search next to where it would stand.
TEST(HangulSearch, AbsentCodeEndsAtANeighbour)
{
    const int last = kHangulTableSize - 1;
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code) {
        const int p = HangulSearch(static_cast<unsigned short>(code));
        ASSERT_GE(p, 0);
        ASSERT_LE(p, last);
        if (HangulTable[p] == code)
            continue;
        if (code < HangulTable[0]) {
            EXPECT_EQ(p, 0) << Hex(code);
        } else if (code > HangulTable[last]) {
            EXPECT_EQ(p, last) << Hex(code);
        } else {
            EXPECT_TRUE(p == 0 || HangulTable[p - 1] < code) << Hex(code);
            EXPECT_TRUE(p == last || code < HangulTable[p + 1]) << Hex(code);
        }
    }
}

// --- isValidKsCode and CharJdx2Asc --------------------------------------------

// Among all codes with bit 15 set, exactly the 2350 syllables are accepted,
// and each converts to the KS code iconv gives.
TEST(CharJdx2Asc, Bit15CodesAgreeWithIconv)
{
    Iconv toKs("EUC-KR", "JOHAB");
    ASSERT_TRUE(toKs.ok());
    int accepted = 0;
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code) {
        const auto c = static_cast<unsigned short>(code);
        const unsigned ks = BigEndian(toKs.Convert(TwoBytes(code)));
        const bool syllable = IsKsHangulSyllable(ks);
        ASSERT_EQ(isValidKsCode(c), syllable ? 1 : 0) << Hex(code);
        if (syllable) {
            EXPECT_EQ(CharJdx2Asc(c, 1), ks) << Hex(code);
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, kHangulTableSize);
}

TEST(CharJdx2Asc, ConvertibleCodes)
{
    struct Case {
        unsigned short code;
        unsigned short ks;
    };
    const Case cases[] = {
        {0x0000, 0x0000},  // ASCII, one byte
        {0x0041, 0x0041},  //
        {0x007F, 0x007F},  // last ASCII
        {0x0080, 0x2020},  // no KS character: two blanks
        {0x0085, 0x2020},  //
        {0x008E, 0x2020},  // last of the two-blank codes
        {0x1F01, 0xAAA1},  // first Hiragana
        {0x1F5F, 0xAAFF},  // last Hiragana column
        {0x1F60, 0xABA0},  // Katakana position 0
        {0x1F61, 0xABA1},  // first Katakana
        {0x1FB6, 0xABF6},  // last kana code
        {0x3401, 0xA1A1},  // ideographic space
        {0x345F, 0xA1FF},  // position 95 of the first row
        {0x3460, 0xA2A0},  // position 0 of the second row
        {0x375F, 0xA9FF},  // end of the ninth row
        {0x3760, 0xACA0},  // the tenth row goes to 0xAC
        {0x37BF, 0xACFF},  // last symbol
        {0x4000, 0xCAA1},  // first Hanja
        {0x405D, 0xCAFE},  // end of the first Hanja row
        {0x405E, 0xCBA1},  // start of the second Hanja row
        {0x5317, 0xFDFE},  // last Hanja
        {0x8861, 0xB0A1},  // first Hangul syllable
        {0x93AB, 0xB4D3},  //
        {0xD3B7, 0xC8FE},  // last Hangul syllable
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isValidKsCode(c.code), 1) << Hex(c.code);
        EXPECT_EQ(CharJdx2Asc(c.code, 1), c.ks) << Hex(c.code);
    }
}

TEST(CharJdx2Asc, CodesWithoutKsEquivalent)
{
    const unsigned short codes[] = {
        0x008F, 0x00FF, 0x1F00,  // between ASCII and kana
        0x1FB7, 0x3400,          // between kana and symbols
        0x37C0, 0x3FFF,          // between symbols and Hanja
        0x5318, 0x7FFF,          // after the last Hanja
        0x8000, 0x8841, 0x8863,  // Johab: not a syllable, letter alone, syllable outside KS
        0xD3C5, 0xD931, 0xFFFF,  // special glyph, Johab symbol area, top
    };
    for (unsigned short code : codes)
        EXPECT_EQ(isValidKsCode(code), 0) << Hex(code);
}

TEST(CharJdx2Asc, SpecialGlyphGoesToTheUserRow)
{
    EXPECT_EQ(CharJdx2Asc(0xD3C5, 1), 0xC9F8);
}

TEST(CharJdx2Asc, OtherModesReturnTheCode)
{
    for (int mode : {0, 2, -1}) {
        for (unsigned short code : {0x0041, 0x3401, 0x4000, 0x8861, 0xD3C5})
            EXPECT_EQ(CharJdx2Asc(code, mode), code) << "mode " << mode << " " << Hex(code);
    }
}

// --- strkssm2ks -----------------------------------------------------------------

TEST(Strkssm2ks, Cases)
{
    struct Case {
        const char *name;
        std::string johab;
        std::string ks;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "Logo 1.bmp", "Logo 1.bmp"},
        {"first syllable", "\x88\x61", "\xB0\xA1"},
        {"ascii around a syllable", "a\x88\x61z", "a\xB0\xA1z"},
        {"last syllable", "\xD3\xB7", "\xC8\xFE"},
        {"special glyph", "\xD3\xC5", "\xC9\xF8"},
        {"letter alone: neighbour syllable", "\x88\x41", "\xB0\xA1"},
        {"first Hanja", "\xE0\x31", "\xCA\xA1"},
        {"Hanja trail 0x7E", "\xE0\x7E", "\xCA\xEE"},
        {"Hanja trail 0x91", "\xE0\x91", "\xCA\xEF"},
        {"Hanja trail 0xA0", "\xE0\xA0", "\xCA\xFE"},
        {"Hanja second row", "\xE0\xA1", "\xCB\xA1"},
        {"last Hanja", "\xF9\xFE", "\xFD\xFE"},
        {"first symbol", "\xD9\x31", "\xA1\xA1"},
        {"symbol second row", "\xD9\xA1", "\xA2\xA1"},
        {"symbol row 0xAC", "\xDE\xA1", "\xAC\xA1"},
        {"lead with no trail", "ab\x88", "ab"},
        {"lead 0x80: two blanks", "\x80\x41", "  "},
        {"lead 0xD4: two blanks", "\xD4\xA1", "  "},
        {"lead 0xDF: two blanks", "\xDF\x31", "  "},
        {"lead 0xFF: two blanks", "\xFF\xFF", "  "},
        {"Hanja bad trail: two blanks", "\xE0\x20", "  "},
        {"Hanja trail 0xFF: two blanks", "\xE0\xFF", "  "},
    };
    for (const Case &c : cases) {
        std::vector<char> dest(c.johab.size() + 1, '\x7F');
        const int n = strkssm2ks(dest.data(), c.johab.c_str());
        EXPECT_EQ(n, static_cast<int>(c.ks.size())) << c.name;
        EXPECT_EQ(std::string(dest.data()), c.ks) << c.name;
    }
}

// A source ending in a lead byte, in a buffer of exactly its size: the
// sanitizer build catches any read past the NUL.
TEST(Strkssm2ks, StopsAtTheNulAfterALeadByte)
{
    const std::vector<char> src = {'\xB0', '\0'};
    std::vector<char> dest(src.size(), '\x7F');
    EXPECT_EQ(strkssm2ks(dest.data(), src.data()), 0);
    EXPECT_EQ(dest[0], '\0');
}

// Every two-byte code: never longer than the source, and in the three Johab
// areas the same KS code as iconv wherever iconv knows the character.
TEST(Strkssm2ks, EveryPairAgreesWithIconv)
{
    Iconv toKs("EUC-KR", "JOHAB");
    ASSERT_TRUE(toKs.ok());
    int compared = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x01; trail <= 0xFF; ++trail) {
            const std::string src = TwoBytes((lead << 8) | trail);
            char dest[3] = {'\x7F', '\x7F', '\x7F'};
            const int n = strkssm2ks(dest, src.c_str());
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 2) << Hex((lead << 8) | trail);
            ASSERT_EQ(dest[n], '\0');
            const unsigned expected = BigEndian(toKs.Convert(src));
            const bool hangulArea = lead >= 0x88 && lead <= 0xD3;
            const bool symbolOrHanjaArea =
                (lead >= 0xD9 && lead <= 0xDE) || (lead >= 0xE0 && lead <= 0xF9);
            if (expected == 0 || !(symbolOrHanjaArea || (hangulArea && IsKsHangulSyllable(expected))))
                continue;
            EXPECT_EQ(BigEndian(std::string(dest, static_cast<size_t>(n))), expected)
                << Hex((lead << 8) | trail);
            ++compared;
        }
    }
    // The 2350 syllables and 4888 Hanja at least.
    EXPECT_GE(compared, 2350 + 4888);
}

// --- Johab syllables and letters ------------------------------------------------

TEST(JohabSyllableToUnicode, AgreesWithIconvForEveryCode)
{
    Iconv toUcs4("UCS-4BE", "JOHAB");
    ASSERT_TRUE(toUcs4.ok());
    for (unsigned code = 0; code < 0x8000; ++code)
        ASSERT_EQ(JohabSyllableToUnicode(static_cast<unsigned short>(code)), 0u) << Hex(code);
    int syllables = 0;
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code) {
        const unsigned u = BigEndian(toUcs4.Convert(TwoBytes(code)));
        const bool modern = u >= 0xAC00 && u <= 0xD7A3;
        ASSERT_EQ(JohabSyllableToUnicode(static_cast<unsigned short>(code)), modern ? u : 0u)
            << Hex(code);
        syllables += modern ? 1 : 0;
    }
    EXPECT_EQ(syllables, 11172);
}

TEST(JohabLetterToKs, Cases)
{
    struct Case {
        unsigned short johab;
        unsigned short ks;
    };
    const Case cases[] = {
        {0x8841, 0xA4A1},  // initial g alone
        {0xB441, 0xA4B7},  // initial ng alone
        {0xD041, 0xA4BE},  // initial h alone, last initial
        {0x8461, 0xA4BF},  // vowel a alone
        {0x87A1, 0xA4D3},  // vowel i alone, last vowel
        {0x8442, 0xA4A1},  // final g alone: same jamo as the initial
        {0x8444, 0xA4A3},  // final gs alone
        {0x845D, 0xA4BE},  // final h alone
        {0x8441, 0},       // all three fields fill
        {0x8452, 0},       // final field 18 is no letter
        {0x8861, 0},       // syllable ga
        {0x8862, 0},       // syllable gag
        {0x8C42, 0},       // initial and final with vowel fill
        {0x8462, 0},       // vowel and final with initial fill
        {0xDAD4, 0},       // Johab symbol area
        {0x0041, 0},       // ASCII
    };
    for (const Case &c : cases)
        EXPECT_EQ(JohabLetterToKs(c.johab), c.ks) << Hex(c.johab);
}

// Where iconv maps a Hangul-area code to a modern jamo of row 0xA4, so do we;
// beyond that only the 67 letters standing alone convert.
TEST(JohabLetterToKs, AgreesWithIconv)
{
    Iconv toKs("EUC-KR", "JOHAB");
    ASSERT_TRUE(toKs.ok());
    int letters = 0;
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code) {
        const unsigned short ks = JohabLetterToKs(static_cast<unsigned short>(code));
        if (ks != 0) {
            ++letters;
            EXPECT_TRUE(ks >= 0xA4A1 && ks <= 0xA4D3) << Hex(code);
        }
        if (code >= 0xD400)
            continue;
        const unsigned expected = BigEndian(toKs.Convert(TwoBytes(code)));
        if (expected >= 0xA4A1 && expected <= 0xA4D3) {
            EXPECT_EQ(ks, expected) << Hex(code);
        }
    }
    EXPECT_EQ(letters, kJohabLetterCount);
}

// --- strlwr and strupr ------------------------------------------------------------

TEST(StrCase, Cases)
{
    struct Case {
        const char *input;
        const char *lower;
        const char *upper;
    };
    const Case cases[] = {
        {"LOGO.BMP", "logo.bmp", "LOGO.BMP"},
        {"mailto", "mailto", "MAILTO"},
        {"\xB0\xA1PIC", "\xB0\xA1pic", "\xB0\xA1PIC"},    // EUC-KR bytes stay
        {"Zz@[`{", "zz@[`{", "ZZ@[`{"},                // bytes next to A-Z and a-z
        {"\x88\x61", "\x88\x61", "\x88\x41"},          // byte-wise: a Johab trail 'a' changes
        {"\xC0\xE0\xDA\xFA", "\xC0\xE0\xDA\xFA", "\xC0\xE0\xDA\xFA"},  // Latin-1 letters stay
        {"", "", ""},
    };
    for (const Case &c : cases) {
        std::string lower = c.input;
        std::string upper = c.input;
        EXPECT_EQ(strlwr(&lower[0]), &lower[0]);
        EXPECT_EQ(strupr(&upper[0]), &upper[0]);
        EXPECT_EQ(lower, c.lower) << c.input;
        EXPECT_EQ(upper, c.upper) << c.input;
    }
}
