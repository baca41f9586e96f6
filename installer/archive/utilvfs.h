// Helpers shared by the archive layer: octal header numbers, path
// canonicalisation, archive suffixes and the layer's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Longest path the layer and the copier accept, without the NUL. A longer
// path is refused, never cut: a cut path names another file.
constexpr size_t kVfsMaxPath = 511;

// The number in an octal text field of `digits` bytes: leading white space
// is skipped (a field of blanks only gives -1), then up to the rest of the
// field's bytes are read as octal digits. The value is valid when the digits
// fill the field or are followed by a NUL or white space; otherwise -1.
// An empty (all-NUL) field gives 0. Never reads beyond `digits` bytes.
int64_t from_oct(int digits, const char *field);

// Removes "." components, resolves ".." against the component before it and
// folds doubled slashes. A leading ".." of a relative path stays (dropping it
// would name another file); at the root of an absolute path it is dropped.
std::string canonical_path(const std::string &path);

// True when text[0..end) ends with one of the archive suffixes
// ".tar", ".tgz", ".tar.gz", ".taz", ".tpz", ".tar.z" or ".tar.Z".
bool ends_with_archive_suffix(const char *text, size_t end);

// Writes a layer message on standard error: a line feed, the formatted
// text and a line feed. The title is shown by the installer's dialogs only.
void vfs_message(const char *title, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Records the one-line account of what went wrong (kept until the next
// vfs_clear_fault) and, unless told already, writes it on standard error.
void vfs_fault(bool told, const char *format, ...) __attribute__((format(printf, 2, 3)));
const char *vfs_fault_text();  // "" when nothing went wrong
void vfs_clear_fault();

// A name as it can stand in a one-line message: control characters written
// as \ooo, and a name longer than two layer paths cut there and ended by
// "...".
std::string shown_name(std::string_view name);

// The path's component that starts at *start (empty between doubled
// slashes), moving *start past it and its slash. Loop while *start is
// below path.size().
std::string_view next_component(std::string_view path, size_t *start);

// Joins dir + "/" + name into out (kVfsMaxPath + 1 bytes); false, with out
// left empty, when the result would not fit.
bool join_vfs_path(char *out, const char *dir, const char *name);
