#include "common/zorvan/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Zorvan {

namespace {

// Numbers the writes of this process, so that each gets a name of its own.
std::atomic<unsigned> writeNumber{0};

FileStepHook &StepHook()
{
    static FileStepHook hook;
    return hook;
}

// Whether the step may run (always, unless a test's hook says otherwise).
bool Step(FileStep step, const std::string &path) { return !StepHook() || StepHook()(step, path); }

bool LinkStep(const std::string &from, const std::string &to)
{
    return Step(FileStep::Link, to) && link(from.c_str(), to.c_str()) == 0;
}
bool RenameStep(const std::string &from, const std::string &to)
{
    return Step(FileStep::Rename, to) && std::rename(from.c_str(), to.c_str()) == 0;
}
bool UnlinkStep(const std::string &path) { return Step(FileStep::Unlink, path) && unlink(path.c_str()) == 0; }
bool SyncStep(int fd, const std::string &path) { return Step(FileStep::Sync, path) && fsync(fd) == 0; }

std::string TemporaryName(const std::string &path, long pid, unsigned long number)
{
    // Appended: GCC 12 warns falsely of an overlap in "." + string.
    std::string suffix(1, '.');
    suffix.append(std::to_string(pid)).append("-").append(std::to_string(number)).append(".tmp");
    return FitName(path + suffix, suffix.size());
}

std::string NewTemporaryName(const std::string &path) { return TemporaryName(path, long(getpid()), writeNumber++); }

// A name of the form "<anything>.<pid>-<n>.tmp": its pid and n.
bool ParseTemporary(const std::string &name, long &pid, unsigned long &number)
{
    const std::string end = ".tmp";
    if (name.size() <= end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    size_t at = name.size() - end.size();
    const size_t numberEnd = at;
    size_t digits = 0;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9')
        --at, ++digits;
    if (digits == 0 || digits > 10 || at < 2 || name[at - 1] != '-')
        return false;
    number = std::strtoul(name.substr(at, numberEnd - at).c_str(), nullptr, 10);
    size_t pidEnd = --at;
    digits = 0;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9')
        --at, ++digits;
    if (digits == 0 || digits > 9 || at < 2 || name[at - 1] != '.')
        return false;
    pid = std::strtol(name.substr(at, pidEnd - at).c_str(), nullptr, 10);
    return pid > 0;
}

// The last part of a path.
std::string NameOfPath(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the temporary files in folder that programs no longer running
// left; with a file given, only that file's.
size_t RemoveLeft(const std::string &folder, const std::string *file)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    const long self = long(getpid());
    size_t removed = 0;
    while (const dirent *entry = readdir(dir)) {
        long pid = 0;
        unsigned long number = 0;
        if (!ParseTemporary(entry->d_name, pid, number))
            continue;
        if (file && NameOfPath(TemporaryName(*file, pid, number)) != entry->d_name)
            continue;
        // A program still running may be between its write and its rename.
        if (pid != self && !(kill(pid_t(pid), 0) != 0 && errno == ESRCH))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && UnlinkStep(path))
            ++removed;
    }
    closedir(dir);
    return removed;
}

void SyncFolderOf(const std::string &path)
{
    const std::string folder = FolderOfPath(path);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        SyncStep(dir, folder);
        close(dir);
    }
}

// Writes a new file at temp (which must not exist) and flushes it; on
// failure nothing is left there and errno says why.
bool WriteNewFile(const std::string &temp, const uint8_t *data, size_t size, unsigned mode)
{
    // A file or link standing at the name (not ours) makes this write fail
    // rather than be written through or removed.
    if (!Step(FileStep::Write, temp))
        return false;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = WriteAllToFd(fd, data, size) && SyncStep(fd, temp);
    int cause = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        UnlinkStep(temp);
        errno = cause;
    }
    return ok;
}

bool CopyTo(const std::string &path, const std::string &second);

// Gives the file at path the new name second: a link where the file system
// allows it, else a copy. False (errno set) when neither could be made.
bool SecondName(const std::string &path, const std::string &second)
{
    if (LinkStep(path, second))
        return true;
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP && errno != ENOSYS)
        return false;
    return CopyTo(path, second);
}

// A copy of the file at path as the new file second.
bool CopyTo(const std::string &path, const std::string &second)
{
    std::vector<uint8_t> bytes;
    switch (ReadFileBounded(path, size_t(1) << 30, bytes)) {
    case ReadResult::Ok:
        return WriteNewFile(second, bytes.data(), bytes.size(), 0644);
    case ReadResult::Missing:
        errno = ENOENT;
        return false;
    case ReadResult::NotAFile:
        errno = EINVAL;
        return false;
    case ReadResult::TooLarge:
        errno = EFBIG;
        return false;
    case ReadResult::Denied:
        errno = EACCES;
        return false;
    case ReadResult::Failed:
        return false;
    }
    return false;
}

// Renames temp over path. Where both already name one file, rename leaves
// temp in place: it goes then too, so no temporary outlives the write.
bool RenameOver(const std::string &temp, const std::string &path)
{
    if (!RenameStep(temp, path))
        return false;
    struct stat st;
    if (lstat(temp.c_str(), &st) == 0)
        UnlinkStep(temp);
    return true;
}

} // namespace

std::string FolderOfPath(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAllToFd(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::string FitName(const std::string &path, size_t keep)
{
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t length = path.size() - start;
    if (length <= LongestName)
        return path;
    // FNV-1a over the whole name: the same every run, on every machine.
    uint32_t hash = 2166136261u;
    for (size_t i = start; i < path.size(); ++i)
        hash = (hash ^ uint8_t(path[i])) * 16777619u;
    char mark[10];
    std::snprintf(mark, sizeof mark, "~%08x", unsigned(hash));
    keep = std::min(keep, LongestName - (sizeof mark - 1));
    size_t head = LongestName - (sizeof mark - 1) - keep;
    // Never end the head inside a character of several bytes.
    while (head > 0 && (uint8_t(path[start + head]) & 0xC0) == 0x80)
        --head;
    return path.substr(0, start + head) + mark + path.substr(path.size() - keep);
}

std::string NameWith(const std::string &path, const std::string &suffix)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    // Only a short extension is one worth keeping.
    const size_t extension = hasExtension && path.size() - dot <= 16 ? path.size() - dot : 0;
    return FitName(path + suffix, extension + suffix.size());
}

std::string NextTemporaryNameOf(const std::string &path, unsigned ahead)
{
    return TemporaryName(path, long(getpid()), writeNumber.load() + ahead);
}

size_t RemoveLeftTemporaries(const std::string &folder) { return RemoveLeft(folder, nullptr); }

size_t RemoveLeftTemporariesOf(const std::string &path) { return RemoveLeft(FolderOfPath(path), &path); }

bool WriteFileReplacing(const std::string &path, const uint8_t *data, size_t size, unsigned mode)
{
    return WriteFileKeepingBackup(path, data, size, mode, std::string()) == WriteResult::Written;
}

namespace {

// Puts the new file written whole at temp in path's place, keeping the
// file there as backup when a backup name is given (see
// WriteFileKeepingBackup); temp is gone afterwards either way.
WriteResult PlaceNewFile(const std::string &temp, const std::string &path, const std::string &backup)
{
    // The old file's second name, made only now that the new file is safe.
    std::string kept;
    if (!backup.empty()) {
        kept = NewTemporaryName(backup);
        if (!SecondName(path, kept)) {
            const int cause = errno;
            kept.clear();
            if (cause != ENOENT) { // else there is no file to keep
                UnlinkStep(temp);
                errno = cause;
                return WriteResult::BackupNotMade;
            }
        }
    }
    // The backup takes its name before the new file takes path: at every
    // moment the file being replaced has a lasting name (path, then the
    // backup), so a program killed between the two renames leaves it.
    if (!kept.empty()) {
        if (!RenameOver(kept, backup)) {
            // A file whose backup cannot be made is not replaced.
            const int cause = errno;
            UnlinkStep(temp);
            UnlinkStep(kept);
            errno = cause;
            return WriteResult::BackupNotMade;
        }
        SyncFolderOf(backup);
    }
    if (!RenameOver(temp, path)) {
        const int cause = errno;
        UnlinkStep(temp);
        errno = cause;
        return WriteResult::NotWritten;
    }
    // Make the rename itself durable.
    SyncFolderOf(path);
    return WriteResult::Written;
}

} // namespace

WriteResult WriteFileKeepingBackup(const std::string &path, const uint8_t *data, size_t size, unsigned mode,
                                   const std::string &backup)
{
    const std::string temp = NewTemporaryName(path);
    if (!WriteNewFile(temp, data, size, mode))
        return WriteResult::NotWritten;
    return PlaceNewFile(temp, path, backup);
}

bool LinkAsNew(const std::string &path, const std::string &name)
{
    if (!SecondName(path, name))
        return false;
    SyncFolderOf(name);
    return true;
}

bool CopyAsNew(const std::string &path, const std::string &name)
{
    // Written whole under a temporary name first, then given the name by a
    // link, which never replaces what took the name meanwhile.
    const std::string temp = NewTemporaryName(name);
    if (!CopyTo(path, temp))
        return false;
    const bool linked = LinkStep(temp, name);
    const int cause = errno;
    UnlinkStep(temp);
    if (!linked) {
        errno = cause;
        return false;
    }
    SyncFolderOf(name);
    return true;
}

bool RemoveFile(const std::string &path)
{
    if (!UnlinkStep(path))
        return false;
    SyncFolderOf(path);
    return true;
}

FolderLock::FolderLock(const std::string &folder)
{
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // A save's deciding and renaming takes milliseconds: two seconds is a
    // program that stopped while holding it.
    for (int tries = 0;; ++tries) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // no locks here: go on without one
        if (errno == EWOULDBLOCK && (StepHook() || tries >= 200)) {
            busy_ = true;
            break;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        close(fd_); // closing lets the lock go
}

void SetFileStepHook(FileStepHook hook) { StepHook() = std::move(hook); }

ReadResult ReadFileBounded(const std::string &path, size_t limit, std::vector<uint8_t> &out)
{
    VectorSink sink(out);
    return ReadFileBounded(path, limit, sink);
}

ReadResult ReadFileBounded(const std::string &path, size_t limit, ByteSink &out)
{
    out.Truncate(0);
    // Non-blocking, so that a named pipe cannot hold the program until
    // something writes to it; a regular file reads the same either way.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        switch (errno) {
        case ENOENT: return ReadResult::Missing;
        case EACCES:
        case EPERM: return ReadResult::Denied;
        case ENXIO: return ReadResult::NotAFile; // a socket, or a device with nothing behind it
        default: return ReadResult::Failed;
        }
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ReadResult::NotAFile;
    }
    // The size on disk is only a hint for the room asked for first; what
    // counts is what the reads return, up to one byte past the limit.
    const size_t hint = st.st_size > 0 ? size_t(st.st_size) : 0;
    out.Expect(hint < limit ? hint + 1 : limit + 1);
    constexpr size_t Chunk = 65536;
    for (;;) {
        const size_t size = out.Size();
        const size_t room = limit + 1 - size;
        const size_t expected = hint + 1 > size ? hint + 1 - size : 0;
        size_t got = 0;
        uint8_t *at = out.Room(std::min(room, std::max(expected, Chunk)), got);
        if (!at) {
            close(fd);
            out.Truncate(0);
            return ReadResult::Failed;
        }
        ssize_t n = read(fd, at, got);
        if (n < 0) {
            out.Filled(0);
            if (errno == EINTR)
                continue;
            const int cause = errno;
            close(fd);
            out.Truncate(0);
            errno = cause;
            return ReadResult::Failed;
        }
        out.Filled(size_t(n));
        if (n == 0)
            break;
        if (out.Size() > limit) {
            out.Truncate(limit);
            close(fd);
            return ReadResult::TooLarge;
        }
    }
    close(fd);
    return ReadResult::Ok;
}

bool KeepBackup(const std::string &path, const std::string &backup)
{
    // A second name made under a fresh temporary name and renamed over the
    // old backup: at every moment the backup name holds one whole file.
    const std::string temp = NewTemporaryName(backup);
    if (!SecondName(path, temp))
        return false;
    if (!RenameOver(temp, backup)) {
        const int cause = errno;
        UnlinkStep(temp);
        errno = cause;
        return false;
    }
    SyncFolderOf(backup);
    return true;
}

std::string LinkAsDamaged(const std::string &path)
{
    struct stat st;
    for (int n = 0; n < 1000; ++n) {
        std::string suffix = ".damaged";
        if (n > 0) // appended: GCC 12 warns falsely of an overlap in "." + string
            suffix.append(".").append(std::to_string(n));
        const std::string name = NameWith(path, suffix);
        if (lstat(name.c_str(), &st) == 0)
            continue;
        // Neither a link nor an exclusive copy replaces a name that
        // appeared since the check.
        if (LinkAsNew(path, name))
            return name;
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

} // namespace Zorvan
