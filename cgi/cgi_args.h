// Decoding of request arguments (GET query string or POST body).
#pragma once
#include <cstdio>

// One decoded request argument. Both texts are heap copies owned by the
// array's user; free_arguments releases them.
struct entry {
  char *name;
  char *value;
};

// Decodes the request into entries[0..max_entries-1] and returns the number of
// pairs stored. Pairs beyond max_entries are read and discarded.
int retrieve_arguments(entry *entries, int max_entries);
void free_arguments(entry *entries, int count);

char *makeword(char *line, char stop);
char *fmakeword(FILE *f, char stop, int *cl);
char x2c(const char *what);
void unescape_url(char *url);
void plustospace(char *str);
