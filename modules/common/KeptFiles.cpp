/*
 * Keeps displaced save files under second names and holds two process-wide names for messages.
 * KeepOthersFile copies another image's file to that image's own name, moving a damaged file at
 * that name aside first. KeepUnknownFile copies a file to a name that carries its content's CRC.
 * The game file name and the former save name live in function-local statics; the setters fill
 * them and SaveOpening reads the game file name.
 */
#include "modules/common/KeptFiles.h"

#include "common/zorvan/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace ConsoleFiles {

namespace {

std::string &GameFile()
{
    static std::string name;
    return name;
}

} // namespace

bool NameTaken(const std::string &path)
{
    struct stat st;
    // lstat rather than stat, so a dangling link still counts as taken.
    return lstat(path.c_str(), &st) == 0;
}

Kept KeepOthersFile(const std::string &plain, const std::string &theirs, bool theirsWhole)
{
    if (theirsWhole)
        return Kept::Already;
    // A name free now takes the file only while it stays free: that image's
    // own save may be written there (outside the lock) at any moment, and
    // is never replaced.
    if (!NameTaken(theirs)) {
        if (Zorvan::CopyAsNew(plain, theirs))
            return Kept::Made;
        // EEXIST means the name was taken between the look and the copy; the file now there is
        // left as it is.
        return errno == EEXIST ? Kept::Already : Kept::Failed;
    }
    // The file at that name is moved aside through LinkAsDamaged; an empty name back means this
    // failed.
    if (Zorvan::LinkAsDamaged(theirs).empty())
        return Kept::Failed;
    std::vector<uint8_t> bytes;
    // Reads are capped at 1 << 26 bytes (64 MiB).
    if (Zorvan::ReadFileBounded(plain, size_t(1) << 26, bytes) != Zorvan::ReadResult::Ok)
        return Kept::Failed;
    return Zorvan::WriteFileReplacing(theirs, bytes) ? Kept::Made : Kept::Failed;
}

Kept KeepUnknownFile(const std::string &plain, const std::string &name, uint32_t contentCrc, std::string &kept)
{
    char hex[10];
    // Nine characters plus the terminator; e.g. CRC 0x1a2b3c4d gives ".1a2b3c4d".
    std::snprintf(hex, sizeof hex, ".%08x", unsigned(contentCrc));
    kept = Zorvan::NameWith(name, hex);
    if (Zorvan::CopyAsNew(plain, kept))
        return Kept::Made;
    if (errno != EEXIST)
        return Kept::Failed;
    std::vector<uint8_t> a, b;
    const bool same = Zorvan::ReadFileBounded(plain, size_t(1) << 26, a) == Zorvan::ReadResult::Ok &&
                      Zorvan::ReadFileBounded(kept, size_t(1) << 26, b) == Zorvan::ReadResult::Ok && a == b;
    // errno is set back to EEXIST after the reads, so a Failed result reports the name clash and
    // not a read error.
    errno = EEXIST;
    return same ? Kept::Already : Kept::Failed;
}

static std::string &Former()
{
    static std::string name;
    return name;
}

void SetFormerSaveName(const std::string &name) { Former() = name; }

const std::string &FormerSaveName() { return Former(); }

void SetGameFileName(const std::string &name)
{
    const size_t slash = name.rfind('/');
    GameFile() = slash == std::string::npos ? name : name.substr(slash + 1);
}

const std::string &GameFileName() { return GameFile(); }

std::string FileOnly(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SaveOpening(const std::string &what, const std::string &path)
{
    // Without a game file name set, messages say "the game".
    const std::string game = GameFileName().empty() ? std::string("the game") : GameFileName();
    return "The " + what + " of " + game + " (in " + Zorvan::FolderOfPath(path) + "): ";
}

} // namespace ConsoleFiles
