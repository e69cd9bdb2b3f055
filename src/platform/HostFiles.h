// Host files as the kernel gets them: where a chain of links ends, named files opened for
// reading only when they are files, and permission bits changed on the file that was
// opened, below the device root, never again by a name.
#pragma once

#include <filesystem>

namespace platform {

// Where the chain of links the last name of the host path starts ends: the path itself
// when that name is no link; else the name the last link gives, whether or not anything
// stands there (a dangling link "\In\a.ini" -> "../Windows/qclient.ini" ends at
// "<root>/In/../Windows/qclient.ini", which names the device settings). A chain longer
// than the kernel follows ends at its last link. Folders on the way are left to the
// kernel, which follows their links as it does for every call.
std::filesystem::path LinkEnd(const std::filesystem::path& hostPath);

// Opens a named file for reading, links followed: without blocking while it is opened (a
// pipe with no writer opens at once), kept only when it is a regular file, then blocking
// again as any file. The descriptor (close-on-exec), or -1 with the last error: access
// denied 5 for anything but a regular file (a folder, a pipe, a socket, a device), the
// open's own error otherwise. Every reader of a named file opens it here; only the
// commands that open a port or a device open anything else.
int OpenFileForReading(const std::filesystem::path& hostFile);

// Whether something stands at the host path (links followed) that is no regular file and
// no folder: a pipe, a socket, a device. False when nothing stands there.
bool IsSpecialFile(const std::filesystem::path& hostPath);

// Sets the permission bits (07777) of the file or folder at the end of the host path's
// links, below the device root: on the file itself as opened without following a link at
// its last name, kept only when the file opened lies below the root, whichever links led
// there (an absolute link to a file of the root is followed as a writer follows it; openat2
// with RESOLVE_BENEATH where the kernel has it, else, and for what it refuses, a look at
// what was opened), never on a file outside the root, on a link or on a device, a pipe or
// a socket. False with the last error (access denied 5 for what it refuses).
bool SetHostFileMode(const std::filesystem::path& hostFile, unsigned mode);

// Copies what is left of the source descriptor to the target descriptor, 64 KiB at a time
// (a short write goes on, EINTR is taken again). With `stopAtRunEnd` a copy that the run's
// end reaches stops between two pieces and fails with errno ECANCELED (its caller removes
// the part it wrote); false with errno for a failed read or write.
bool CopyHostBytes(int source, int target, bool stopAtRunEnd);

// For tests: while one lives, openat2 and fchmodat2 count as missing from the kernel (as
// before Linux 5.6 and 6.6), so that the ways taken without them run on a kernel that has
// them. One at a time, on the thread that changes modes.
class ScopedOlderKernel {
public:
    ScopedOlderKernel();
    ~ScopedOlderKernel();
    ScopedOlderKernel(const ScopedOlderKernel&) = delete;
    ScopedOlderKernel& operator=(const ScopedOlderKernel&) = delete;

private:
    bool m_previous;
};

}  // namespace platform
