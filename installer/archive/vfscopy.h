// Copying an archive's tree out through the layer, with modes and times.
//
// Members are written under the destination only, in archive order, so a
// compressed archive is read through once more after it was indexed and
// never again from its start. The destination is walked by descriptors:
// folders are made and files created relative to their parent folder and
// never through a link (a link already standing where a folder goes is
// replaced by the folder), so a folder swapped for a link while the copy
// runs leads nowhere outside. Each file is written to a temporary name in
// its folder and renamed into place when complete. Set-user-ID and
// set-group-ID bits are cleared: ownership is not transferred.
//
// Hard links become hard links to the file this copy wrote (a copy of it
// where no link can be made); symbolic links are written as copies of what
// they lead to inside the archive, within a budget that stops links to
// links fanning out. Links out of the archive, to nothing or in loops are
// left out.
//
// Results of tar_files and extract_files: 0 when every member was written;
// 1 when the archive was read but members were left out, each named on
// standard error; -2 when the archive cannot be opened or read, is damaged,
// or a file cannot be written, told in one line on standard error (and
// "Check Your available filesystem!" on standard output for the last).
#pragma once

// Called with the destination path of every file about to be written.
using TarProgress = void (*)(const char *destination);
void tar_set_progress(TarProgress progress);

// Drops set-user privileges and unpacks the archive at archive_path into
// the directory destination. An archive path too long for the layer leaves
// the whole archive out (1).
int tar_files(const char *archive_path, const char *destination);

// How many members the last tar_files (or extract_files) call left out.
int tar_files_left_out();

// One line in English on what went wrong in the last tar_files call; "" when
// nothing did.
const char *tar_files_fault();

// Copies the layer directory source into destination, as tar_files does.
int extract_files(const char *source, const char *destination);

// Copies one member into the file destination with its mode and times:
// 1, or -1 when the destination cannot be written. A member that cannot be
// examined ends the process with status 1.
int copy_vfs_file(const char *source, const char *destination);
