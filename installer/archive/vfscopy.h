// Copying an archive's tree out through the layer, with modes and times.
//
// Members are written under the destination only: the layer refuses names
// with "..", and links are followed inside the archive (a link is written
// as a copy of its target; links out of the archive and loops are skipped
// with a message). Each file is written to a temporary name in its folder
// and renamed into place when complete. Set-user-ID and set-group-ID bits
// are cleared: ownership is not transferred. Fatal conditions end the
// process: status -2 when the archive cannot be read or a file cannot be
// written, 1 when a member cannot be examined.
#pragma once

// Called with the destination path of every file about to be written.
using TarProgress = void (*)(const char *destination);
void tar_set_progress(TarProgress progress);

// Drops set-user privileges and unpacks the archive at archive_path into
// the directory destination. Returns 0.
int tar_files(const char *archive_path, const char *destination);

// Copies the layer directory source into destination, recursively. 1.
int extract_files(const char *source, const char *destination);

// Copies one member into the file destination with its mode and times:
// 1, or -1 when the destination cannot be written.
int copy_vfs_file(const char *source, const char *destination);
