// The toolkit's pictures, generated at build time from installer/toolkit/art by
// tools/gen_art.py: XPM data for the buttons, the toggles and the
// background logos, and the one-bit title-bar icon.
#pragma once

// Button pictures, up and pressed (the Korean label is drawn into them).
extern const char* const yes1[];
extern const char* const yes2[];
extern const char* const no1[];
extern const char* const no2[];
extern const char* const exit1_xpm[];
extern const char* const exit2_xpm[];
extern const char* const continu1_xpm[];
extern const char* const continu2_xpm[];
extern const char* const confirm1_xpm[];
extern const char* const confirm2_xpm[];
extern const char* const before1_xpm[];
extern const char* const before2_xpm[];
extern const char* const cdinstall1_xpm[];
extern const char* const cdinstall2_xpm[];
extern const char* const uninst1[];
extern const char* const uninst2[];
extern const char* const two1_xpm[];
extern const char* const two2_xpm[];
extern const char* const three1_xpm[];
extern const char* const three2_xpm[];

// Toggle pictures, 18 x 18: an empty box and the box with a check mark.
extern const char* const toggle_off_xpm[];
extern const char* const toggle_on_xpm[];

// Background logos, tiled over the base window.
extern const char* const logo_suite_xpm[];
extern const char* const logo_cgi_xpm[];

// The title-bar icon: 18 x 18 bits, rows of 3 bytes, least significant
// bit leftmost (the layout XCreateBitmapFromData reads).
constexpr int kTitleIconSize = 18;
extern const unsigned char title_icon_bits[];
