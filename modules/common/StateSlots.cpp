#include "modules/common/StateSlots.h"

#include "common/zorvan/SafeFile.h"
#include "modules/common/BatteryFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ConsoleFiles {

namespace {

constexpr size_t RecordAt = 8, RecordMarkAt = 12;

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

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
    if (!Exists(own) || (read(own.c_str(), owner) && owner == image))
        return Exists(own) ? own : path;
    return read(path.c_str(), owner) && owner == image ? path : own;
}

bool SlotHasState(const std::string &path, uint32_t image, StateRecordReader read)
{
    uint32_t owner = 0;
    if (Exists(ImageStateName(path, image)))
        return true;
    return read(path.c_str(), owner) ? owner == image : Exists(path);
}

bool WriteStateSlot(const std::string &path, uint32_t image, StateRecordReader read, StateWriter write,
                    std::string &note)
{
    note.clear();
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
    if (!direct && !write(own.c_str()))
        return false;
    auto keptOnly = [&](const std::string &why) {
        note = "The state could not be saved to " + path + " (" + why + "); it is kept as " + own +
               " instead, and loads from there.";
        return false; // not written at its name, which is as it was
    };

    // What stands at the plain name is judged now, under the folder's lock.
    Zorvan::FolderLock lock(Zorvan::FolderOfPath(path));
    if (lock.Busy()) {
        if (direct) {
            note = "The state could not be saved to " + path + ": another program is writing a state there.";
            return false;
        }
        return keptOnly("another program is writing a state there at the moment");
    }
    std::string kept;
    if (read(path.c_str(), owner) && owner != image) {
        const std::string theirs = ImageStateName(path, owner);
        uint32_t keptOwner = 0;
        if (!(read(theirs.c_str(), keptOwner) && keptOwner == owner)) {
            // A name free now takes the state only while it stays free: that
            // image's own state may be written there (outside the lock).
            const bool first = !Exists(theirs);
            bool made = false, keptThere = false;
            if (first) {
                made = Zorvan::LinkAsNew(path, theirs);
                keptThere = made || errno == EEXIST;
            } else if (!Zorvan::LinkAsDamaged(theirs).empty()) {
                keptThere = Zorvan::KeepBackup(path, theirs);
            }
            if (!keptThere) {
                const std::string why = "the state there, which another image of the same name saved, could not "
                                        "first be kept as " + theirs + " (" + std::strerror(errno) + ")";
                if (!direct) 
                    return keptOnly(why);
                note = "The state could not be saved to " + path + ": " + why + "; it is as it was.";
                return false;
            }
            if (made)
                kept = theirs;
        }
    }
    if (direct ? !write(path.c_str()) : Zorvan::PutInPlace(own, path, "") != Zorvan::WriteResult::Written) {
        const std::string why = "it could not be put in place (" + std::string(std::strerror(errno)) + ")";
        // The other's state is still at its name: its second name goes again
        // (so the user is told of it when it is made for good).
        if (!kept.empty())
            Zorvan::RemoveFile(kept);
        return direct ? false : keptOnly(why);
    }
    if (!direct)
        Zorvan::RemoveFile(own);
    if (!kept.empty())
        note = "The state file " + path + " held a state of another image of the same name; that state is now kept "
               "as " + kept + ", and that image loads it from there.";
    if (!ownKeptAs.empty())
        note += std::string(note.empty() ? "" : " ") + "The file " + own + " was not a state of this image; it has "
                "been moved aside as " + ownKeptAs + ".";
    return true;
}

} // namespace ConsoleFiles
