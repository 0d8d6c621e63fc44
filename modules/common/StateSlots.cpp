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
    uint32_t owner = 0;
    const bool recorded = read(path.c_str(), owner);
    if ((recorded && owner == image) || (!recorded && Exists(path)))
        return path;
    const std::string own = ImageStateName(path, image);
    return Exists(own) ? own : path;
}

bool SlotHasState(const std::string &path, uint32_t image)
{
    return Exists(path) || Exists(ImageStateName(path, image));
}

bool WriteStateSlot(const std::string &path, uint32_t image, StateRecordReader read, StateWriter write,
                    std::string &note)
{
    note.clear();
    uint32_t owner = 0;
    std::string kept;
    bool first = false;
    if (read(path.c_str(), owner) && owner != image) {
        kept = ImageStateName(path, owner);
        first = !Exists(kept);
        if (!Zorvan::KeepBackup(path, kept)) {
            note = "The state could not be saved to " + path + ": the state there, which another image of the same "
                   "name saved, could not first be kept as " + kept + " (" + std::strerror(errno) +
                   "); it is as it was.";
            return false;
        }
    }
    if (!write(path.c_str())) {
        // The state is still at its name: a second name made for it now goes
        // again (so the user is told of it when it is made for good).
        if (first)
            unlink(kept.c_str());
        return false;
    }
    // The image's own kept state is older than the one it has just written.
    unlink(ImageStateName(path, image).c_str());
    if (first)
        note = "The state file " + path + " held a state of another image of the same name; that state is now kept "
               "as " + kept + ", and that image loads it from there.";
    return true;
}

} // namespace ConsoleFiles
