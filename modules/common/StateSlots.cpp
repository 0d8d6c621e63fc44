#include "modules/common/StateSlots.h"

#include "common/zorvan/SafeFile.h"
#include "modules/common/BatteryFile.h"
#include "modules/common/KeptFiles.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ConsoleFiles {

namespace {

constexpr size_t RecordAt = 8, RecordMarkAt = 12;

} // namespace

bool StateHeaderRecord(const std::vector<uint8_t> &header, const uint8_t (&magic)[5], uint32_t &image)
{
    if (header.size() < StateHeaderSize || std::memcmp(header.data(), magic, sizeof magic) != 0 ||
        header[RecordMarkAt] != 1)
        return false;
    const uint8_t *crc = header.data() + RecordAt;
    image = uint32_t(crc[0]) | uint32_t(crc[1]) << 8 | uint32_t(crc[2]) << 16 | uint32_t(crc[3]) << 24;
    return true;
}

bool ReadStateHeaderRecord(const std::string &path, const uint8_t (&magic)[5], uint32_t &image)
{
    // A whole state is longer than its header: its first bytes are all
    // that is read.
    std::vector<uint8_t> header;
    Zorvan::ReadFileBounded(path, StateHeaderSize, header);
    return StateHeaderRecord(header, magic, image);
}

std::string ImageStateName(const std::string &path, uint32_t image)
{
    // The image goes before "-<n>.state", which every slot's name ends in.
    const size_t slash = path.rfind('/');
    const size_t dash = path.rfind('-');
    const bool slotted = dash != std::string::npos && (slash == std::string::npos || dash > slash);
    return ImageFileName(path, slotted ? path.size() - dash : 0, image);
}

std::string StateToLoad(const std::string &path, uint32_t image, StateRecordReader read)
{
    // The image's own file is its state when it is one; where that name
    // holds something else (a folder, a damaged file) and the slot holds
    // this image's state, the save went to the slot. Otherwise the own file
    // is what is loaded, so that its damage is reported with its name.
    const std::string own = ImageStateName(path, image);
    uint32_t owner = 0;
    if (!NameTaken(own) || (read(own.c_str(), owner) && owner == image))
        return NameTaken(own) ? own : path;
    return read(path.c_str(), owner) && owner == image ? path : own;
}

bool SlotHasState(const std::string &path, uint32_t image, StateRecordReader read)
{
    uint32_t owner = 0;
    if (NameTaken(ImageStateName(path, image)))
        return true;
    return read(path.c_str(), owner) ? owner == image : NameTaken(path);
}

std::string WriteFailure() { return "it could not be written (" + std::string(std::strerror(errno)) + ")"; }

bool WriteStateSlot(const std::string &path, uint32_t image, StateRecordReader read, StateWriter write,
                    std::string &note, std::string &why)
{
    note.clear();
    why.clear();
    // First the state is made whole under the image's own name. An own file
    // that is not the image's state is kept aside first; where nothing can
    // be written at that name (a folder), the state goes to the plain name.
    const std::string own = ImageStateName(path, image);
    uint32_t owner = 0;
    std::string ownKeptAs;
    bool direct = false;
    struct stat st;
    if (lstat(own.c_str(), &st) == 0 && !(read(own.c_str(), owner) && owner == image)) {
        ownKeptAs = Zorvan::LinkAsDamaged(own);
        direct = ownKeptAs.empty();
    }
    if (!direct && !write(own.c_str(), why))
        return false;
    const std::string opening = SaveOpening("state", path);
    auto keptOnly = [&](const std::string &cause) {
        if (direct) {
            why = cause;
            return false;
        }
        note = opening + cause + ", so the state is kept as " + FileOnly(own) +
               " and loads from there; a later save to the slot puts it at " + FileOnly(path) + ".";
        return false; // not written at its name, which is as it was
    };

    // What stands at the plain name is judged now, under the folder's lock.
    Zorvan::FolderLock lock(Zorvan::FolderOfPath(path));
    if (lock.Busy())
        return keptOnly("another game is saving in this folder at the moment");
    std::string kept;
    if (read(path.c_str(), owner) && owner != image) {
        const std::string theirs = ImageStateName(path, owner);
        uint32_t keptOwner = 0;
        const bool whole = read(theirs.c_str(), keptOwner) && keptOwner == owner;
        const Kept result = KeepOthersFile(path, theirs, whole);
        if (result == Kept::Failed)
            return keptOnly(FileOnly(path) +
                            ", the state of another game file of the same name, could not first be "
                            "kept as " +
                            FileOnly(theirs) + " (" + std::strerror(errno) + ")");
        if (result == Kept::Made)
            kept = theirs;
    }
    // A copy rather than the own file's second name: a file shared by two
    // names would let a program writing into the slot in place change the
    // own file too.
    bool placed = false;
    std::vector<uint8_t> bytes;
    if (direct)
        placed = write(path.c_str(), why);
    else if (Zorvan::ReadFileBounded(own, size_t(1) << 26, bytes) == Zorvan::ReadResult::Ok &&
             Zorvan::WriteFileReplacing(path, bytes))
        placed = true;
    else
        why = FileOnly(path) + " could not be replaced (" + std::strerror(errno) + ")";
    if (!placed) {
        // The other's state is still at its name: its second name goes again
        // (so the user is told of it when it is made for good).
        if (!kept.empty())
            Zorvan::RemoveFile(kept);
        return keptOnly(why);
    }
    if (!direct)
        Zorvan::RemoveFile(own);
    if (!kept.empty())
        note = opening + FileOnly(path) + " held a state of another game file of the same name; it is now kept as " +
               FileOnly(kept) + ", and that game loads it from there.";
    if (!ownKeptAs.empty())
        note += std::string(note.empty() ? "" : " ") + opening + FileOnly(own) +
                " was not a state of this game; it has been moved aside as " + FileOnly(ownKeptAs) + ".";
    return true;
}

} // namespace ConsoleFiles
