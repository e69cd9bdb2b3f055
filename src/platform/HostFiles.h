// Host files as the kernel gets them: where a chain of links ends, named files opened for
// reading only when they are files, and permission bits changed on the file that was
// opened, below the device root, never again by a name.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

struct stat;

namespace platform {

// Where the chain of links the last name of the host path starts ends: the path itself
// when that name is no link; else the name the last link gives, whether or not anything
// stands there (a dangling link "\In\a.ini" -> "../Windows/qclient.ini" ends at
// "<root>/In/../Windows/qclient.ini", which names the device settings). A chain longer
// than the kernel follows ends at its last link. Folders on the way are left to the
// kernel, which follows their links as it does for every call.
std::filesystem::path LinkEnd(const std::filesystem::path& hostPath);

// A name as the kernel has it at the moment of a change: the folder that holds it held open
// (a descriptor that names no file, O_PATH), reached from the device root's own descriptor
// (from the host's "/" for a path outside the root) one folder at a time, so that what is
// looked at and judged is what is then written, made, renamed or removed there, whatever
// takes a folder's name on the way meanwhile. Links are followed as every writer follows
// them: a link on the way to its end (an absolute one from "/", up to 40 in all), and, when
// asked, a last name that is a link to the end of its chain, present or absent; a chain
// longer than that ends at its last link, which then is the name. The given name (the link
// itself when one was followed) keeps its own folder.
class HeldName {
public:
    HeldName();
    ~HeldName();
    HeldName(HeldName&& other) noexcept;
    HeldName& operator=(HeldName&& other) noexcept;
    HeldName(const HeldName&) = delete;
    HeldName& operator=(const HeldName&) = delete;

    // False with errno and the last error: path not found 3 for a folder on the way that is
    // missing or no folder, invalid name 123 for the refused path, the walk's own error
    // else (a loop of folder links).
    bool Hold(const std::filesystem::path& hostPath, bool followLastLink);
    // Holds the name in a folder held open elsewhere (a descriptor, kept by its owner; this
    // holds one of its own), with no link at it followed; folderPath names it.
    bool HoldIn(int folder, const std::filesystem::path& folderPath, const std::string& name);
    // Holds the end of the links the given name of another held name starts, walked from
    // that name's own folder as it is held.
    bool Follow(const HeldName& link);
    void Reset();

    // The end: its folder (descriptor and host path as walked), its name and what stands
    // there (no link followed).
    int Folder() const { return m_folder; }
    const std::filesystem::path& FolderPath() const { return m_folderPath; }
    const std::string& Name() const { return m_name; }
    bool Exists() const { return m_exists; }
    const struct stat& Status() const { return *m_status; }
    std::filesystem::path Path() const { return m_folderPath / m_name; }
    // The name as given: the end's own unless a link at it was followed.
    bool ThroughLink() const { return m_givenFolder >= 0; }
    int GivenFolder() const { return ThroughLink() ? m_givenFolder : m_folder; }
    const std::filesystem::path& GivenFolderPath() const { return ThroughLink() ? m_givenFolderPath : m_folderPath; }
    const std::string& GivenName() const { return ThroughLink() ? m_givenName : m_name; }
    bool GivenExists() const { return ThroughLink() || m_exists; }
    const struct stat& GivenStatus() const { return ThroughLink() ? *m_givenStatus : *m_status; }
    std::filesystem::path GivenPath() const { return GivenFolderPath() / GivenName(); }
    // Whether the end's folder lies at or below the device root (as the kernel names it).
    bool FolderBelowRoot() const;
    // Looks at the end's name again (after a change made there).
    void LookAgain();

private:
    // Walks the names from the folder `current` (taken over) at the host path `walked`.
    bool Walk(int current, std::filesystem::path walked, std::deque<std::string> names, bool followLastLink);

    int m_folder = -1;
    std::filesystem::path m_folderPath;
    std::string m_name;
    bool m_exists = false;
    std::unique_ptr<struct stat> m_status;  // never null: a move exchanges them
    int m_givenFolder = -1;
    std::filesystem::path m_givenFolderPath;
    std::string m_givenName;
    std::unique_ptr<struct stat> m_givenStatus;
};

// A path of the process's own view of its descriptors that names the name in the held
// folder ("/proc/self/fd/7/name"): for a library that takes a file's name, so that it
// opens the name in that very folder.
std::filesystem::path DescriptorPath(int folder, const std::string& name);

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

// Whether the end of the held name (no link followed) is a pipe, a socket or a device:
// nothing a database or a writer's file may be.
bool IsSpecialHeldFile(const HeldName& held);

// Sets the permission bits (07777) of the file or folder at the end of the host path's
// links, below the device root: on the file itself, opened in its folder held open
// (HeldName) without following a link at its last name, kept only when the file opened lies
// below the root, whichever links led there (an absolute link to a file of the root is
// followed as a writer follows it), never on a file outside the root, on a link or on a
// device, a pipe or a socket. False with the last error (access denied 5 for what it
// refuses).
bool SetHostFileMode(const std::filesystem::path& hostFile, unsigned mode);

// The same on the end of a held name (HeldName): the bits `change` makes of the file's own.
bool SetHeldFileMode(const HeldName& held, const std::function<unsigned(unsigned)>& change);
// The same for the name in a folder held open (a descriptor).
bool SetFileModeIn(int folder, const std::string& name, const std::function<unsigned(unsigned)>& change);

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
