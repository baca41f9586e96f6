// The markup filter on one stream of hidden-comment text. The first byte
// chooses where the stream is cut into pieces (hidden comments meet the
// filter one by one): the pieces must give what the whole gives. What the
// filter writes must come through it again unchanged (it writes only what it
// would keep) and hold no element that runs or embeds anything.
#include <cstdint>
#include <string>

#include "fuzz/scratch.h"
#include "markup/markup_filter.h"

namespace {

std::string filtered(const char *text, size_t size, size_t piece) {
  MarkupFilter filter;
  std::string out;
  for (size_t at = 0; at < size; at += piece) filter.Feed(text + at, size - at < piece ? size - at : piece, &out);
  filter.Finish(&out);
  return out;
}

std::string lower(const std::string &text) {
  std::string l(text);
  for (char &c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const char *text = reinterpret_cast<const char *>(data + 1);
  const size_t length = size - 1;
  const std::string whole = filtered(text, length, length == 0 ? 1 : length);
  Expect(filtered(text, length, piece) == whole, "the pieces give another page than the whole");
  Expect(filtered(whole.data(), whole.size(), whole.empty() ? 1 : whole.size()) == whole,
         "the filter's own output does not pass it unchanged");
  const std::string l = lower(whole);
  for (const char *tag : {"<script", "<iframe", "<object", "<embed", "<meta", "<base", "<style", "<svg", "<form"})
    Expect(l.find(tag) == std::string::npos, "an element that runs or embeds something was written");
  return 0;
}
