// In-place ASCII case conversion; bytes of 0x80 and above never change.
#pragma once

char *strlwr(char *s);
char *strupr(char *s);
