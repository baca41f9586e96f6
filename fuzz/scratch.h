// Support shared by the fuzzing harnesses. The functions under test take
// their input as a server hands it over (a file, the environment, standard
// input), so each input is laid into a private scratch folder first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The harness's own folder under $TMPDIR (or /tmp), made on first use and
// removed when the process exits normally.
const std::string &ScratchDir();

// Writes the bytes to the file `name` inside the scratch folder, replacing
// what was there, and returns its path. Aborts when the file cannot be
// written: a harness that silently tests nothing is worse than a stop.
std::string WriteScratchFile(const char *name, const uint8_t *data, size_t size);

// Removes every entry of a folder that holds only files; returns how many.
int EmptyFolder(const std::string &dir);

// Removes everything below dir, folders too, never following a link.
void EmptyTree(const std::string &dir);

// The names in dir other than "." and "..", sorted.
std::vector<std::string> FolderNames(const std::string &dir);

// Sends standard output to /dev/null: the functions under test write pages.
void SilenceStdout();

// Stops the process with a message when an expectation on the function under
// test fails, so that libFuzzer keeps the input as a finding.
void Expect(bool holds, const char *what);
