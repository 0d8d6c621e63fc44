#include "modules/common/BatteryFile.h"

#include "common/zorvan/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace ConsoleFiles {

namespace {

std::string Cause(int error) { return std::strerror(error); }

// What stands at a path that is not a regular file, for the user.
std::string KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "is a named pipe, not a file";
    if (S_ISDIR(mode))
        return "is a folder, not a file";
    if (S_ISSOCK(mode))
        return "is a socket, not a file";
    return "is a device, not a file";
}

std::string LinkText(const std::string &path)
{
    char text[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
    return n > 0 ? std::string(text, size_t(n)) : std::string("a missing file");
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

uint32_t Crc32(const std::vector<uint8_t> &bytes)
{
    return uint32_t(crc32_z(crc32(0, nullptr, 0), bytes.data(), bytes.size()));
}

std::string Hex(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(value));
    return text;
}

// The record beside a save: which image wrote it, and the save it wrote.
std::string RecordText(uint32_t image, uint32_t save) { return "image " + Hex(image) + "\nsave " + Hex(save) + "\n"; }

} // namespace

std::string BatteryFile::RecordName(const std::string &path) { return Zorvan::NameWith(path, ".owner"); }

std::string ImageFileName(const std::string &path, size_t tail, uint32_t image)
{
    const size_t cut = path.size() - std::min(tail, path.size());
    // Appended: GCC 12 warns falsely of an overlap in "." + string.
    std::string end(1, '.');
    end.append(Hex(image)).append(path, cut, std::string::npos);
    return Zorvan::FitName(path.substr(0, cut) + end, end.size());
}

std::string BatteryFile::ImageSaveName(const std::string &path, uint32_t image)
{
    // "<game>.save" gives "<game>.<image>.save".
    const size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash + 2))
        dot = path.size();
    return ImageFileName(path, path.size() - dot, image);
}

void BatteryFile::ReadRecord(const std::vector<uint8_t> &save)
{
    std::vector<uint8_t> bytes;
    if (Zorvan::ReadFileBounded(RecordName(path_), 64, bytes) != Zorvan::ReadResult::Ok)
        return;
    const std::string text(bytes.begin(), bytes.end());
    unsigned image = 0, crc = 0;
    // Only a whole record of this very save counts: a save changed since
    // (by the user, by another program) has none.
    if (std::sscanf(text.c_str(), "image %8x save %8x", &image, &crc) != 2 || text != RecordText(image, crc) ||
        crc != Crc32(save))
        return;
    othersSave_ = image != image_;
    owner_ = image;
}

bool BatteryFile::LoadOwnSave(std::vector<uint8_t> &ram)
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> image = ram;
    if (Zorvan::ReadFileBounded(ImageSaveName(path_, image_), rule_->largestFile, bytes) != Zorvan::ReadResult::Ok ||
        !rule_->judge(bytes, image))
        return false;
    ram.swap(image);
    return true;
}

void BatteryFile::WriteRecord(const std::vector<uint8_t> &save)
{
    // Without its record a save is only used as any save is: a record that
    // cannot be written costs nothing but that.
    const std::string text = RecordText(image_, Crc32(save));
    Zorvan::WriteFileReplacing(RecordName(path_), reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

void BatteryFile::Clear()
{
    path_.clear();
    target_.clear();
    rule_ = nullptr;
    image_ = 0;
    snapshot_.clear();
    found_ = Found::None;
    readOnly_ = false;
    backupDone_ = false;
    othersSave_ = false;
    owner_ = 0;
    mode_ = 0644;
    why_.clear();
    note_.clear();
}

std::string BatteryFile::TakeNote()
{
    std::string note;
    note.swap(note_);
    return note;
}

bool BatteryFile::Load(const std::string &path, const BatteryRule &rule, std::vector<uint8_t> &ram, uint32_t image)
{
    Clear();
    path_ = target_ = path;
    rule_ = &rule;
    image_ = image;
    struct stat st {};
    const bool seen = !path.empty() && lstat(path.c_str(), &st) == 0;
    if (path.empty() || (!seen && errno == ENOENT)) {
        snapshot_ = ram;
        return false;
    }
    // Judged on what the name leads to: a link is followed to its target,
    // which is what a save must then replace.
    if (!seen) {
        found_ = Found::LeftAlone;
        why_ = "cannot be reached (" + Cause(errno) + ")";
    } else if (S_ISLNK(st.st_mode)) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
            // A writer killed part way left its temporary file beside the
            // target, in a folder that is not the program's to clear whole.
            Zorvan::RemoveLeftTemporariesOf(target_);
        } else {
            found_ = Found::LeftAlone;
            why_ = errno == ENOENT ? "is a link to " + LinkText(path) + ", which does not exist"
                                   : "is a link that cannot be followed (" + Cause(errno) + ")";
        }
    }
    if (found_ == Found::None) {
        if (stat(target_.c_str(), &st) != 0) {
            found_ = Found::LeftAlone;
            why_ = "cannot be reached (" + Cause(errno) + ")";
        } else if (!S_ISREG(st.st_mode)) {
            found_ = Found::LeftAlone;
            why_ = KindOf(st.st_mode);
        } else {
            mode_ = st.st_mode & 07777;
            // The mode bits decide, so that a program run by the superuser
            // respects them too; otherwise whether this user may write it.
            readOnly_ = (st.st_mode & 0222) == 0 ||
                        (access(target_.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
        }
    }
    bool loaded = false;
    if (found_ == Found::None) {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> saved = ram;
        switch (Zorvan::ReadFileBounded(target_, rule.largestFile, bytes)) {
        case Zorvan::ReadResult::Ok:
            found_ = rule.judge(bytes, saved) ? Found::Usable : Found::NotThisGame;
            ReadRecord(bytes);
            // Another image's save: this image goes on from its own, when
            // it has one; else, as with any save, from the one found.
            loaded = othersSave_ && LoadOwnSave(ram);
            if (found_ == Found::Usable && !loaded) {
                ram.swap(saved);
                loaded = true;
            }
            if (found_ == Found::NotThisGame)
                why_ = "is not a save of this game";
            break;
        case Zorvan::ReadResult::Missing: break; // gone since the look
        case Zorvan::ReadResult::TooLarge:
            found_ = Found::NotThisGame;
            why_ = "is not a save of this game (it is too large)";
            break;
        case Zorvan::ReadResult::Denied:
            found_ = Found::Unreadable;
            why_ = "may not be read (permission denied)";
            break;
        case Zorvan::ReadResult::NotAFile:
            found_ = Found::LeftAlone;
            why_ = "is not a file";
            break;
        case Zorvan::ReadResult::Failed:
            found_ = Found::Unreadable;
            why_ = "could not be read (" + Cause(errno) + ")";
            break;
        }
        // A file that cannot be used and may not be written stays as it is.
        if (readOnly_ && found_ != Found::Usable && found_ != Found::None)
            found_ = Found::LeftAlone;
    }
    snapshot_ = ram;
    if (loaded)
        return true;
    if (found_ == Found::NotThisGame && othersSave_)
        note_ = "The battery file " + path_ + " " + why_ +
                " (another image of the same name wrote it). The game starts with empty save memory; that save is "
                "kept as " +
                ImageSaveName(path_, owner_) + " when the game's save replaces it.";
    else if (found_ == Found::NotThisGame || found_ == Found::Unreadable)
        note_ = "The battery file " + path_ + " " + why_ +
                ". The game starts with empty save memory; the file is moved aside when the game's save replaces it.";
    else if (found_ == Found::LeftAlone)
        note_ = "The battery file " + path_ + " " + why_ +
                ". The game starts with empty save memory, and the file is left alone: the game's save will not be "
                "written.";
    return false;
}

bool BatteryFile::Save(const std::vector<uint8_t> &ram)
{
    note_.clear();
    if (path_.empty() || !rule_)
        return true;
    // RAM the game left as it started holds nothing new: the file stays.
    if (snapshot_.size() >= ram.size() && std::equal(ram.begin(), ram.end(), snapshot_.begin()))
        return true;
    const std::string notWritten = "The game's save was not written: the battery file " + path_;
    if (found_ == Found::LeftAlone) {
        note_ = notWritten + " " + why_ + ".";
        return false;
    }
    if (readOnly_) {
        note_ = notWritten + " is read-only.";
        return false;
    }
    std::vector<uint8_t> encoded;
    if (rule_->encode && !rule_->encode(ram, encoded)) {
        note_ = notWritten + " could not be prepared.";
        return false;
    }
    const std::vector<uint8_t> &file = rule_->encode ? encoded : ram;

    // The file that stood there is kept under a second name before the
    // rename replaces it: another image's save as that image's, anything
    // else that is no save of this game as "<name>.damaged". A save of
    // this game is kept as "<name>.bak" by the write itself, once the new
    // save is safe.
    std::string keptAs, keptOthers;
    if (othersSave_ && Exists(target_)) {
        const std::string name = ImageSaveName(path_, owner_);
        const bool first = !Exists(name);
        if (!Zorvan::KeepBackup(target_, name)) {
            note_ = notWritten + ", which another image of the same name wrote, could not first be kept as " + name +
                    " (" + Cause(errno) + "); it is as it was.";
            return false;
        }
        // Told once: a later session only brings that image's file up to date.
        if (first)
            keptOthers = name;
    } else if ((found_ == Found::NotThisGame || found_ == Found::Unreadable) && Exists(target_)) {
        keptAs = Zorvan::LinkAsDamaged(target_);
        if (keptAs.empty()) {
            note_ =
                notWritten + ", which " + why_ + ", could not be kept aside (" + Cause(errno) + "); it is as it was.";
            return false;
        }
    }
    const std::string backup = Zorvan::NameWith(path_, ".bak");
    const bool keepBackup = found_ == Found::Usable && !othersSave_ && !backupDone_;
    switch (Zorvan::WriteFileKeepingBackup(target_, file.data(), file.size(), mode_, keepBackup ? backup : "")) {
    case Zorvan::WriteResult::Written:
        break;
    case Zorvan::WriteResult::BackupNotMade:
        note_ = notWritten + " could not first be kept as " + backup + " (" + Cause(errno) + "); it is as it was.";
        return false;
    case Zorvan::WriteResult::NotWritten: {
        const int error = errno;
        // The file is still at its name: a second name made for it now goes
        // again (so the user is told of it when it is made for good).
        if (!keptAs.empty())
            unlink(keptAs.c_str());
        if (!keptOthers.empty())
            unlink(keptOthers.c_str());
        note_ = "The battery file " + path_ + " could not be written (" + Cause(error) + "); " +
                (found_ == Found::None ? std::string("no file was made.") : std::string("the file there is as it was."));
        return false;
    }
    }
    WriteRecord(file);
    if (!keptAs.empty())
        note_ = "The battery file " + path_ + " " + why_ + "; it has been moved aside as " + keptAs + ".";
    if (!keptOthers.empty())
        note_ = "The battery file " + path_ +
                " held the save of another image of the same name; that save is now kept as " + keptOthers +
                ", and that image goes on from it when it runs again.";
    // From here on the file is this game's save.
    found_ = Found::Usable;
    othersSave_ = false;
    backupDone_ = true;
    snapshot_ = ram;
    return true;
}

} // namespace ConsoleFiles
