// Expectations on decoded request arguments, shared by the query-string and
// the POST-body harnesses.
#pragma once
#include "cgi/cgi_args.h"
#include "fuzz/scratch.h"

// As many pairs as the converter keeps.
constexpr int kFuzzArguments = 96;

// Decodes the request as the programs do and checks the pairs it keeps.
inline void DecodeAndCheckArguments() {
  entry entries[kFuzzArguments];
  int count = retrieve_arguments(entries, kFuzzArguments);
  Expect(count >= 0 && count <= kFuzzArguments, "more pairs kept than there is room for");
  for (int i = 0; i < count; ++i)
    Expect(entries[i].name != nullptr && entries[i].value != nullptr, "a kept pair has no text");
  free_arguments(entries, count);
}
