// In-place ASCII case conversion. Only the letters A..Z and a..z change, so
// the bytes of EUC-KR and Johab text pass through whatever the locale.
#include "reader/strcase.h"

namespace {

constexpr char kCaseDistance = 'a' - 'A';

bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

char *strlwr(char *s)
{
    for (char *p = s; *p != '\0'; ++p) {
        if (IsAsciiUpper(*p))
            *p = static_cast<char>(*p + kCaseDistance);
    }
    return s;
}

char *strupr(char *s)
{
    for (char *p = s; *p != '\0'; ++p) {
        if (IsAsciiLower(*p))
            *p = static_cast<char>(*p - kCaseDistance);
    }
    return s;
}
