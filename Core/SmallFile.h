#pragma once
// Small settings files in the per-user folder ("save.dat", "options.dat"): a read that takes at
// most a bounded prefix, and a write that replaces the file atomically and durably.
#include <cstddef>
#include <functional>
#include <string>

namespace Veltra {

// Replaces `path` with `bytes` so that a crash or a full disk leaves the old file or the new one,
// never a torn or empty one:
//   1. the temporary file `path` + ".tmp" left by an earlier save is removed (a file or a symbolic
//      link is unlinked, never followed; an empty folder is removed; a folder with anything in it
//      is left alone and the write fails);
//   2. the temporary file is created with O_CREAT | O_EXCL | O_NOFOLLOW, written and fsync'ed;
//   3. it is renamed over `path`;
//   4. the folder holding `path` is fsync'ed, so the rename itself survives a crash.
// `path` being a folder fails at once. Returns true on success; otherwise false, `*error` (when
// given) says which step failed and why, and `path` is untouched (except when only step 4 failed:
// the new file is then in place, which the error says).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// How ReadFileBounded went.
enum class BoundedReadResult {
    Read,      // `*bytes` holds the file's first bytes (all of it when `*truncated` is false)
    Missing,   // no such file (or a path part is not a folder): the first-run case
    NotAFile,  // a folder, a pipe or a device: nothing was read
    Failed,    // it exists but cannot be opened or read; `*error` says why
};

// Reads at most `maxBytes` from the start of the regular file `path`. A pipe or device is never
// opened for a blocking read. `truncated` (when given) tells whether the file holds more.
BoundedReadResult ReadFileBounded(const std::string& path, size_t maxBytes, std::string* bytes,
                                  bool* truncated = nullptr, std::string* error = nullptr);

// Test seam: called at each step of WriteFileAtomically with the step's name ("synced file",
// "renamed", "synced folder") and the descriptor it used (-1 for the rename). Empty: none.
void SetAtomicWriteObserverForTests(std::function<void(const char* step, int fd)> observer);

} // namespace Veltra
