/*
 * The hook is null until a program sets it; both functions test it first.
 */
#include "cgi/page_head.h"

void (*RvPageHeadExtra)(FILE *out) = nullptr;

bool page_head_extra_wanted() { return RvPageHeadExtra != nullptr; }

void write_page_head_extra(FILE *out) {
  if (RvPageHeadExtra != nullptr) RvPageHeadExtra(out);
}
