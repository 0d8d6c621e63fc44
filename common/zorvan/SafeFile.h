// Whole-file reads and writes for saves that must never be lost.
//
// WriteFileReplacing writes a temporary file of its own in the same folder
// ("<path>.<pid>-<n>.tmp", a fresh name for every write, so two programs
// saving the same file never touch each other's), flushes it to disk,
// renames it over path and makes the rename durable; on any failure the old
// file stays byte for byte, no temporary file is left behind and errno says
// why. A writer killed part way leaves its temporary file: RemoveLeftTemporaries
// clears those of programs no longer running at start-up.
// ReadFileBounded reads a whole file but never more than limit bytes, so a
// size taken from a hostile or huge file is never trusted. KeepBackup and
// LinkAsDamaged keep a file under a second name before a write replaces it.
// Every name made here fits the file systems' limit on one name (FitName).
#pragma once

#include "common/zorvan/ByteSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Zorvan {

// Folder part of a path: "." for a bare name, "/" for a file in the root.
std::string FolderOfPath(const std::string &path);

// The longest name of one folder entry, in bytes, that file systems take.
constexpr size_t LongestName = 255;

// path with its last part shortened to LongestName bytes when it is longer:
// its last `keep` bytes (what tells such names apart: ".save", "-3.state",
// ".<pid>-<n>.tmp") stay, the start is cut at a character's boundary, and
// "~" with eight hex digits of a hash of the whole part goes between. The
// same name is shortened the same way every time (a game finds its save
// again) and names that start alike stay apart. A name that fits is kept.
std::string FitName(const std::string &path, size_t keep);
// path + suffix, shortened as FitName does, keeping the suffix and path's
// own extension: "<game>.save" + ".bak" keeps ".save.bak".
std::string NameWith(const std::string &path, const std::string &suffix);

// Writes data to fd in full, retrying short and interrupted writes.
bool WriteAllToFd(int fd, const uint8_t *data, size_t size);

bool WriteFileReplacing(const std::string &path, const uint8_t *data, size_t size, unsigned mode = 0644);
inline bool WriteFileReplacing(const std::string &path, const std::vector<uint8_t> &data, unsigned mode = 0644)
{
    return WriteFileReplacing(path, data.data(), data.size(), mode);
}

// The temporary file a WriteFileReplacing of path in this process will make
// when it is the next write (ahead 0) or comes that many writes later
// (tests put something in its way to make that write fail).
std::string NextTemporaryNameOf(const std::string &path, unsigned ahead = 0);
// Removes from folder the temporary files that writes of programs no longer
// running (or of an earlier program of this process's id) left behind; a
// running program's, a folder, and any other name stay. Returns how many.
size_t RemoveLeftTemporaries(const std::string &folder);
// The same for the temporary files of one file only, beside it: for a
// folder that is not the program's own to clear (where a link leads).
size_t RemoveLeftTemporariesOf(const std::string &path);

enum class WriteResult { Written, NotWritten, BackupNotMade };
// WriteFileReplacing that also keeps the file standing at path as backup
// (replacing an older backup whole). The backup is taken only once the new
// file is written whole under its temporary name, and takes the backup's
// name just before the new file takes path, so that the file replaced has a
// lasting name at every moment (a program killed between the two renames
// leaves it at both); the older backup, one generation further back, is
// then gone, also when the last rename fails. BackupNotMade: the old file could
// not be kept as backup, and it is at path as it was (a file whose backup
// cannot be made is not replaced). With no file at path, or an empty backup
// name, it is WriteFileReplacing.
WriteResult WriteFileKeepingBackup(const std::string &path, const uint8_t *data, size_t size, unsigned mode,
                                   const std::string &backup);

enum class ReadResult { Ok, Missing, NotAFile, TooLarge, Denied, Failed };

// Reads up to limit bytes; a file longer than limit gives TooLarge with the
// first limit bytes in out. Only regular files are read: a named pipe, a
// device or a socket gives NotAFile at once, without waiting for a writer.
// Denied: no permission to read it. Failed leaves the cause in errno.
ReadResult ReadFileBounded(const std::string &path, size_t limit, std::vector<uint8_t> &out);
// The same into a sink, whose bytes are then as out's would be.
ReadResult ReadFileBounded(const std::string &path, size_t limit, ByteSink &out);

// Gives the file at path the second name name, which must not exist yet
// (false with errno EEXIST when it does: nothing is replaced).
bool LinkAsNew(const std::string &path, const std::string &name);

// Gives name a copy of the file at path (never a second name for the same
// file: a program that later writes into path in place, as a copy command
// does, leaves the copy as it was); name must not exist yet (false with
// errno EEXIST when it does: nothing is replaced).
bool CopyAsNew(const std::string &path, const std::string &name);

// Removes the name path (a file or a link, never a folder's contents).
bool RemoveFile(const std::string &path);

// Holds the lock of a folder, which the sessions saving into it take around
// the moment they decide what to keep and replace, so that two programs
// saving games of one name never decide from files the other is changing.
// A lock held elsewhere is waited for a short while; after that, or with a
// test's step hook installed (whose sessions run interleaved in one thread,
// where waiting cannot help), Busy is true. A folder whose file system has
// no locks is used without one.
class FolderLock {
public:
    explicit FolderLock(const std::string &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool Busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

// The steps that change the disk, each a place where a program can be
// killed or a write can fail.
enum class FileStep { Write, Sync, Rename, Link, Unlink };
// A test's seam: asked before each step with the name it changes; false
// makes the step fail with the errno the hook set, doing nothing. Empty:
// every step runs.
using FileStepHook = std::function<bool(FileStep step, const std::string &path)>;
void SetFileStepHook(FileStepHook hook);

// Keeps the file at path also as backup (replacing an older backup whole, in
// one rename): a second name for the same file where the file system allows
// it, else a copy written as WriteFileReplacing does. False when no backup
// could be made; path itself is never changed.
bool KeepBackup(const std::string &path, const std::string &backup);

// Gives the file at path a second name "<path>.damaged" (or ".damaged.1",
// ".2" ... when those exist, never replacing one), leaving it where it is:
// the write that replaces it may still fail. Returns the new name, or an
// empty string when none could be made.
std::string LinkAsDamaged(const std::string &path);

} // namespace Zorvan
