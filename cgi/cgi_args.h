// Decoding of request arguments (GET query string or POST body).
#pragma once
#include <cstddef>
#include <cstdio>

// Room for one decoded name or value, its terminator included: longer texts
// are cut to kArgumentTextSize - 1 bytes.
constexpr std::size_t kArgumentTextSize = 512;

// One decoded request argument. Both texts are heap copies owned by the
// array's user; free_arguments releases them.
struct entry {
  char *name;
  char *value;
};

// Decodes the request into entries[0..max_entries-1] and returns the number of
// pairs stored. Pairs beyond max_entries are read and discarded, and names and
// values are cut to kArgumentTextSize - 1 bytes, so a request of any size
// takes the same memory; a POST body is read in blocks, in one pass.
int retrieve_arguments(entry *entries, int max_entries);
void free_arguments(entry *entries, int count);

char *makeword(char *line, char stop);
char *fmakeword(FILE *f, char stop, int *cl);
char x2c(const char *what);
void unescape_url(char *url);
void plustospace(char *str);
