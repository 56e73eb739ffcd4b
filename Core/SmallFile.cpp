/*
 * Replaces small files through a synced temporary file and a rename, and reads them back up to a
 * byte limit. A write runs in a fixed order: clear the old temporary, create and fill a new one,
 * sync it, rename it, then sync the folder. Syncing the data before the rename is what keeps an
 * incomplete file from appearing under the final name. The read side works on its own and reports
 * a missing file separately from a failure, so that callers can treat it as a normal case.
 */
#include "Core/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Veltra {

namespace {

std::function<void(const char*, int)> g_observer;

void Observe(const char* step, int fd) {
    if (g_observer) g_observer(step, fd);
}

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Purely textual: "save.dat" gives ".", "/save.dat" gives "/" and "/a/save.dat" gives "/a".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Clears the way for a fresh temporary file. Links are removed, never followed; only an empty
// folder is removed, since a folder with something in it is not a leftover of ours.
bool RemoveStaleTemporary(const std::string& temporary, std::string* error) {
    struct stat st {};
    if (::lstat(temporary.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        return Fail(error, "cannot inspect the temporary file " + Quoted(temporary) + ": " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        if (::rmdir(temporary.c_str()) == 0) return true;
        // POSIX lets rmdir report a folder with contents by either of these codes.
        if (errno == ENOTEMPTY || errno == EEXIST)
            return Fail(error, "a folder that is not empty is in the way of the temporary file " + Quoted(temporary));
        return Fail(error, "cannot remove the stale folder " + Quoted(temporary) + ": " + std::strerror(errno));
    }
    // A file that vanished since the lstat counts as removed, since a free name is all that is
    // needed.
    if (::unlink(temporary.c_str()) == 0 || errno == ENOENT) return true;
    return Fail(error, "cannot remove the stale temporary file " + Quoted(temporary) + ": " + std::strerror(errno));
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t written = 0;
    // One write may take only part of the bytes, so the loop goes on from where the last one
    // stopped. An interrupted call is repeated; for other errors errno is left for the caller to
    // report.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link to a folder passes this check and the
    // rename later replaces the link, not the folder.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Fail(error, Quoted(path) + " is a folder, not a file");

    // The temporary file sits beside the target because a rename cannot cross file systems.
    const std::string temporary = path + ".tmp";
    if (!RemoveStaleTemporary(temporary, error)) return false;

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(error, "cannot create the temporary file " + Quoted(temporary) + ": " + std::strerror(errno));
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        // Saved first, because close and unlink may overwrite errno before the message is built.
        const int why = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return Fail(error, "cannot write the temporary file " + Quoted(temporary) + ": " + std::strerror(why));
    }
    // The descriptor is still open here, so an observer can inspect it.
    Observe("synced file", fd);
    // A close can report a late write error, so the rename waits for its result.
    if (::close(fd) != 0) {
        const int why = errno;
        ::unlink(temporary.c_str());
        return Fail(error, "cannot write the temporary file " + Quoted(temporary) + ": " + std::strerror(why));
    }

    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int why = errno;
        ::unlink(temporary.c_str());
        return Fail(error, "cannot rename " + Quoted(temporary) + " to " + Quoted(path) + ": " + std::strerror(why));
    }
    Observe("renamed", -1);

    // Without this the rename may still be lost in a crash, leaving the old file.
    const std::string folder = FolderOf(path);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The old file is already replaced at this point, so there is nothing to undo: false here
    // means that the new content is in place but may not survive a crash.
    if (folderFd < 0 || ::fsync(folderFd) != 0) {
        const int why = errno;
        if (folderFd >= 0) ::close(folderFd);
        return Fail(error, "the new file is in place, but its folder " + Quoted(folder) +
                               " could not be synced to the disk: " + std::strerror(why));
    }
    Observe("synced folder", folderFd);
    ::close(folderFd);
    return true;
}

BoundedReadResult ReadFileBounded(const std::string& path, size_t maxBytes, std::string* bytes, bool* truncated,
                                  std::string* error) {
    // The outputs are reset first, so any result other than Read leaves the bytes empty and the
    // truncated flag false.
    bytes->clear();
    if (truncated) *truncated = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return BoundedReadResult::Missing;
        if (error) *error = std::strerror(errno);
        return BoundedReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) return BoundedReadResult::NotAFile;

    // Non-blocking, so that a pipe swapped in after the check cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return BoundedReadResult::Missing;
        if (error) *error = std::strerror(errno);
        return BoundedReadResult::Failed;
    }
    // Checks again on the open descriptor, since the path may have come to name something else
    // after the first check.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return BoundedReadResult::NotAFile;
    }

    // One byte more than allowed tells whether the file goes on.
    std::string buffer(maxBytes + 1, '\0');
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = std::strerror(errno);
            ::close(fd);
            return BoundedReadResult::Failed;
        }
        // Zero means end of file; the file may have become shorter since it was inspected, so the
        // count read decides and not the size from stat.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // With a limit of 4, a file of 6 bytes fills the 5-byte buffer and is cut to 4 and marked
    // truncated; a file of exactly 4 stops at 4 and is not marked.
    if (got > maxBytes) {
        got = maxBytes;
        if (truncated) *truncated = true;
    }
    buffer.resize(got);
    *bytes = std::move(buffer);
    return BoundedReadResult::Read;
}

void SetAtomicWriteObserverForTests(std::function<void(const char* step, int fd)> observer) {
    g_observer = std::move(observer);
}

} // namespace Veltra
