// The directory lister: one directory of the document tree as an HTML table,
// every entry linked to the program that opens it.
#pragma once
#include <cstdio>

constexpr int kListerValueSize = 256;

// URL path of the listed directory, always ending in "/", as the links use it.
extern char dir_path[kListerValueSize];
// The request's query string as received, handed on to lister and converter
// links.
extern char query_string[kListerValueSize];

// Where the page goes: standard output while null.
extern FILE *ListerOutPut;

// Extension tests on an entry name; the extension runs from the first ".".
int IsJdxFile(const char *name);
int IsImageFile(const char *name);

// Writes the document's title and author as two table cells; nothing when the
// file cannot be opened or is not a JDX document.
void RvOutPutHeaderInfo(const char *path);

// Writes the table of the directory at the file-system path; nothing when the
// directory cannot be opened or searched.
void ListJdxFiles(const char *path);

// The listing page of the folder at the file-system path, whose URL path in
// the tree is dir_url (ending in "/"), without HTTP header, into out, with
// the links of OutPutLinks and the style's BODY attributes. Returns 0 when
// dir_url does not fit or the page could not be written, else 1.
int RvWriteListing(const char *dir_url, const char *path, FILE *out);

// The two programs; each returns the process's exit status.
int RvListerMain();
int RvUploadListerMain();
