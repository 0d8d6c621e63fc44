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

// The image the record at recordName names as the writer of save's very
// bytes; false for a record of anything else (missing, damaged, a folder,
// a pipe, of a save changed since), which only ever says nothing.
bool RecordedImage(const std::string &recordName, const std::vector<uint8_t> &save, uint32_t &image)
{
    std::vector<uint8_t> bytes;
    if (Zorvan::ReadFileBounded(recordName, 64, bytes) != Zorvan::ReadResult::Ok)
        return false;
    const std::string text(bytes.begin(), bytes.end());
    unsigned writer = 0, crc = 0;
    if (std::sscanf(text.c_str(), "image %8x save %8x", &writer, &crc) != 2 || text != RecordText(writer, crc) ||
        crc != Crc32(save))
        return false;
    image = writer;
    return true;
}

// Whether the file at a was changed after the one at b.
bool NewerThan(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_mtim.tv_sec != sb.st_mtim.tv_sec ? sa.st_mtim.tv_sec > sb.st_mtim.tv_sec
                                                  : sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
}

// Why a file whose read gave result cannot be used.
std::string WhyUnread(const std::string &path, Zorvan::ReadResult result, int error)
{
    struct stat st;
    switch (result) {
    case Zorvan::ReadResult::TooLarge: return "is not a save of this game (it is too large)";
    case Zorvan::ReadResult::Denied: return "may not be read (permission denied)";
    case Zorvan::ReadResult::NotAFile:
        return stat(path.c_str(), &st) == 0 ? KindOf(st.st_mode) : "is a link to " + LinkText(path) + ", which does not exist";
    case Zorvan::ReadResult::Failed: return "could not be read (" + Cause(error) + ")";
    case Zorvan::ReadResult::Missing: return "does not exist";
    case Zorvan::ReadResult::Ok: break;
    }
    return "is not a save of this game";
}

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

void BatteryFile::LookAtOwn(std::vector<uint8_t> &ram)
{
    struct stat st;
    if (lstat(own_.c_str(), &st) != 0)
        return;
    std::vector<uint8_t> bytes;
    const Zorvan::ReadResult read = Zorvan::ReadFileBounded(own_, rule_->largestFile, bytes);
    if (read == Zorvan::ReadResult::Ok && rule_->judge(bytes, ram)) {
        ownState_ = Own::Whole;
        return;
    }
    ownWhy_ = WhyUnread(own_, read, errno);
    ownState_ = S_ISDIR(st.st_mode) ? Own::Blocked : Own::Damaged;
}

bool BatteryFile::WriteRecord(const std::vector<uint8_t> &save)
{
    const std::string text = RecordText(image_, Crc32(save));
    return Zorvan::WriteFileReplacing(RecordName(path_), reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

bool BatteryFile::KeptOnly(const std::vector<uint8_t> &ram, const std::string &why)
{
    note_ = "The battery file " + path_ + " could not be written (" + why + "); the game's save is kept as " + own_ +
            " instead, and the game goes on from it when it runs again.";
    snapshot_ = ram;
    return false; // not written at its name, which is as it was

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
    own_.clear();
    ownState_ = Own::None;
    pending_ = false;
    ownStart_.clear();
    ownWhy_.clear();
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
    if (path.empty()) {
        snapshot_ = ram;
        return false;
    }
    own_ = ImageSaveName(path_, image_);
    std::vector<uint8_t> ownRam = ram;
    LookAtOwn(ownRam);
    struct stat st {};
    const bool seen = lstat(path.c_str(), &st) == 0;
    if (!seen && errno == ENOENT) {
        // Nothing at the plain name: no file there to judge.
    } else if (!seen) {
        // Judged on what the name leads to: a link is followed to its
        // target, which is what a save must then replace.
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
    if (seen && found_ == Found::None) {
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
    bool usable = false, mine = false;
    std::vector<uint8_t> saved = ram;
    if (seen && found_ == Found::None) {
        std::vector<uint8_t> bytes;
        const Zorvan::ReadResult read = Zorvan::ReadFileBounded(target_, rule.largestFile, bytes);
        const int error = errno;
        if (read == Zorvan::ReadResult::Ok) {
            usable = rule.judge(bytes, saved);
            found_ = usable ? Found::Usable : Found::NotThisGame;
            uint32_t writer = 0;
            if (RecordedImage(RecordName(path_), bytes, writer)) {
                mine = writer == image_;
                othersSave_ = !mine;
                owner_ = writer;
            }
        } else if (read != Zorvan::ReadResult::Missing) {
            found_ = read == Zorvan::ReadResult::TooLarge ? Found::NotThisGame
                     : read == Zorvan::ReadResult::NotAFile ? Found::LeftAlone
                                                             : Found::Unreadable;
            why_ = WhyUnread(target_, read, error);
        }
        if (found_ == Found::NotThisGame && why_.empty())
            why_ = "is not a save of this game";
        // A file that cannot be used and may not be written stays as it is.
        if (readOnly_ && found_ != Found::Usable && found_ != Found::None)
            found_ = Found::LeftAlone;
    }
    // The image's own file is its latest save, unless the record says the
    // plain one is the image's and newer (an own file an earlier version
    // left behind when the image took the plain name back).
    bool loaded = false;
    bool fromOwn = false;
    if (ownState_ == Own::Whole && !(mine && NewerThan(target_, own_))) {
        ram.swap(ownRam);
        loaded = fromOwn = true;
        ownStart_ = ram;
        // Another image's save at the plain name stays there until this
        // game changes its memory; anything else there that may be written
        // over is brought up to date.
        pending_ = !othersSave_ && found_ != Found::LeftAlone && !readOnly_;
    } else if (usable) {
        ram.swap(saved);
        loaded = true;
    }
    snapshot_ = ram;
    if (ownState_ == Own::Damaged || ownState_ == Own::Blocked) {
        note_ = "This image's own save " + own_ + " " + ownWhy_ + ". The game starts " +
                (loaded ? "from " + path_ + " instead" : std::string("with empty save memory")) + "; " +
                (ownState_ == Own::Damaged ? own_ + " is kept aside before the game's save replaces it."
                                           : "the game's save is written to " + path_ + " only.");
        return loaded;
    }
    if (fromOwn && found_ != Found::LeftAlone)
        return true; // what stands at the plain name is dealt with when the game saves
    if (loaded)
        return true;
    const std::string starts = fromOwn ? "The game starts from " + own_ : std::string("The game starts with empty save memory");
    if (found_ == Found::NotThisGame && othersSave_)
        note_ = "The battery file " + path_ + " " + why_ +
                " (another image of the same name wrote it). " + starts + "; that save is kept as " +
                ImageSaveName(path_, owner_) + " when the game's save replaces it.";
    else if (found_ == Found::NotThisGame || found_ == Found::Unreadable)
        note_ = "The battery file " + path_ + " " + why_ + ". " + starts +
                "; the file is moved aside when the game's save replaces it.";
    else if (found_ == Found::LeftAlone)
        note_ = "The battery file " + path_ + " " + why_ + ". " + starts +
                ", and the file is left alone: the game's save will not be written.";
    return loaded;
}

bool BatteryFile::Save(const std::vector<uint8_t> &ram)
{
    note_.clear();
    if (path_.empty() || !rule_)
        return true;
    // RAM the game left as it started holds nothing new: the file stays.
    if (!pending_ && snapshot_.size() >= ram.size() && std::equal(ram.begin(), ram.end(), snapshot_.begin()))
        return true;
    pending_ = false;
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
    const std::string couldNot = "The battery file " + path_ + " could not be written (";
    const std::string asItWas =
        found_ == Found::None ? std::string("); no file was made.") : std::string("); the file there is as it was.");

    // First the save is made whole under the image's own name, so that from
    // here on no step can cost it. An own file that is no save is kept
    // aside first; where nothing can be written at that name (a folder),
    // the save goes to the plain name alone.
    std::string ownKeptAs;
    bool direct = ownState_ == Own::Blocked;
    if (ownState_ == Own::Damaged) {
        ownKeptAs = Zorvan::LinkAsDamaged(own_);
        direct = ownKeptAs.empty();
    }
    if (!direct) {
        if (Zorvan::WriteFileReplacing(own_, file, mode_)) {
            ownState_ = Own::Whole;
        } else if (errno == EPERM || errno == EACCES || errno == EISDIR) {
            direct = true; // the name itself refuses (an immutable file): the plain name alone
        } else {
            note_ = couldNot + Cause(errno) + asItWas;
            return false;
        }
    }

    // What stands at the plain name is judged now, under the folder's lock,
    // not from what the game saw when it started.
    Zorvan::FolderLock lock(Zorvan::FolderOfPath(path_));
    if (lock.Busy()) {
        if (direct) {
            note_ = notWritten + " is being written by another program at the moment.";
            return false;
        }
        return KeptOnly(ram, "another program is writing the save of a game of this name at the moment");
    }
    std::vector<uint8_t> there;
    const Zorvan::ReadResult read = Zorvan::ReadFileBounded(target_, rule_->largestFile, there);
    const int readError = errno;
    std::string keptAs, keptOthers, backup;
    uint32_t writer = 0;
    if (read == Zorvan::ReadResult::NotAFile) {
        const std::string why = WhyUnread(target_, read, readError);
        if (direct) {
            note_ = notWritten + " " + why + ".";
            return false;
        }
        return KeptOnly(ram, "it " + why);
    } else if (read == Zorvan::ReadResult::Ok && RecordedImage(RecordName(path_), there, writer) &&
               writer != image_) {
        // Another image's save: kept under that image's own name, unless
        // that file is already as new (a save of that image cut short after
        // it had put its own file in place).
        const std::string theirs = ImageSaveName(path_, writer);
        std::vector<uint8_t> kept;
        const Zorvan::ReadResult keptRead = Zorvan::ReadFileBounded(theirs, rule_->largestFile, kept);
        const bool keptWhole = keptRead == Zorvan::ReadResult::Ok || keptRead == Zorvan::ReadResult::TooLarge;
        if (!keptWhole || NewerThan(target_, theirs)) {
            // A name free now takes the save only while it stays free: that
            // image's own save may be written there (outside the lock) at
            // any moment, and is never replaced.
            const bool first = !Exists(theirs);
            const bool cleared = keptWhole || first || !Zorvan::LinkAsDamaged(theirs).empty();
            bool made = false, kept = false;
            if (cleared && first) {
                made = Zorvan::LinkAsNew(target_, theirs);
                kept = made || errno == EEXIST;
            } else if (cleared) {
                kept = Zorvan::KeepBackup(target_, theirs);
            }
            if (!kept) {
                const std::string why = "which another image of the same name wrote, could not first be kept as " +
                                        theirs + " (" + Cause(errno) + ")";
                if (direct) {
                    note_ = notWritten + ", " + why + "; it is as it was.";
                    return false;
                }
                return KeptOnly(ram, "the save there, " + why);
            }
            // Told once: a later session only brings that image's file up to date.
            if (made)
                keptOthers = theirs;
        }
    } else if (read != Zorvan::ReadResult::Missing) {
        std::vector<uint8_t> probe = snapshot_;
        const bool usable = read == Zorvan::ReadResult::Ok && rule_->judge(there, probe);
        if (usable && !direct && !ownStart_.empty() && probe != ownStart_ &&
            !(RecordedImage(RecordName(path_), there, writer) && writer == image_)) {
            // A save without a record (its record damaged, say) that this
            // game did not go on from: whose it is cannot be told, so it
            // stays where its image finds it.
            return KeptOnly(ram, "the save there has no record of the image that wrote it, and this game did not "
                                 "go on from it");
        }
        if (usable) {
            // This image's save, or one without a record: kept once a session.
            if (!backupDone_)
                backup = Zorvan::NameWith(path_, ".bak");
        } else {
            keptAs = Zorvan::LinkAsDamaged(target_);
            if (keptAs.empty()) {
                const std::string why = "which " + (read == Zorvan::ReadResult::Ok ? std::string("is not a save of this game")
                                                                                   : WhyUnread(target_, read, readError)) +
                                        ", could not be kept aside (" + Cause(errno) + ")";
                if (direct) {
                    note_ = notWritten + ", " + why + "; it is as it was.";
                    return false;
                }
                return KeptOnly(ram, "the file there, " + why);
            }
        }
    }

    const Zorvan::WriteResult put = direct ? Zorvan::WriteFileKeepingBackup(target_, file.data(), file.size(), mode_, backup)
                                           : Zorvan::PutInPlace(own_, target_, backup);
    if (put != Zorvan::WriteResult::Written) {
        const int error = errno;
        // The file is still at its name: a second name made for it now goes
        // again (so the user is told of it when it is made for good).
        if (!keptAs.empty())
            Zorvan::RemoveFile(keptAs);
        if (!keptOthers.empty())
            Zorvan::RemoveFile(keptOthers);
        const std::string why = put == Zorvan::WriteResult::BackupNotMade
                                    ? "it could not first be kept as " + backup + " (" + Cause(error) + ")"
                                    : "it could not be replaced (" + Cause(error) + ")";
        if (!direct)
            return KeptOnly(ram, why);
        note_ = put == Zorvan::WriteResult::BackupNotMade ? notWritten + ": " + why + "; it is as it was."
                                                          : couldNot + Cause(error) + asItWas;
        return false;
    }
    // The record goes after the save: until it names the new save, the
    // image's own file (removed only once it does) is what the image finds.
    const bool recorded = WriteRecord(file);
    if (recorded && !direct)
        Zorvan::RemoveFile(own_);
    if (!keptAs.empty())
        note_ = "The battery file " + path_ + " " + (why_.empty() ? std::string("is not a save of this game") : why_) +
                "; it has been moved aside as " + keptAs + ".";
    if (!keptOthers.empty())
        note_ = "The battery file " + path_ +
                " held the save of another image of the same name; that save is now kept as " + keptOthers +
                ", and that image goes on from it when it runs again.";
    if (!ownKeptAs.empty())
        note_ += std::string(note_.empty() ? "" : " ") + "This image's own save " + own_ + " " + ownWhy_ +
                 "; it has been moved aside as " + ownKeptAs + ".";
    if (!recorded && !direct)
        note_ += std::string(note_.empty() ? "" : " ") + "The save's record " + RecordName(path_) +
                 " could not be written; the save is kept as " + own_ + " too.";
    // From here on the file is this game's save.
    ownStart_.clear();
    found_ = Found::Usable;
    othersSave_ = false;
    backupDone_ = true;
    if (recorded && !direct)
        ownState_ = Own::None;
    snapshot_ = ram;
    return true;
}

} // namespace ConsoleFiles
