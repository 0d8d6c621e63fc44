#include "modules/common/BatteryFile.h"

#include "common/zorvan/SafeFile.h"
#include "modules/common/KeptFiles.h"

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

BatteryFile::Plain BatteryFile::LookAtPlain(std::vector<uint8_t> &ram) const
{
    Plain plain;
    plain.target = path_;
    struct stat st {};
    if (lstat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            plain.kind = Plain::LeftAlone;
            plain.why = "cannot be reached (" + Cause(errno) + ")";
        }
        return plain;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link is followed to its target, which is what a save replaces.
        char *real = realpath(path_.c_str(), nullptr);
        if (!real) {
            plain.kind = Plain::LeftAlone;
            plain.why = errno == ENOENT ? "is a link to " + LinkText(path_) + ", which does not exist"
                                        : "is a link that cannot be followed (" + Cause(errno) + ")";
            return plain;
        }
        plain.target = real;
        std::free(real);
        if (stat(plain.target.c_str(), &st) != 0) {
            plain.kind = Plain::LeftAlone;
            plain.why = "cannot be reached (" + Cause(errno) + ")";
            return plain;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        plain.kind = Plain::LeftAlone;
        plain.why = KindOf(st.st_mode);
        return plain;
    }
    plain.mode = st.st_mode & 07777;
    // The mode bits decide, so that a program run by the superuser respects
    // them too; otherwise whether this user may write it.
    plain.readOnly =
        (st.st_mode & 0222) == 0 || (access(plain.target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
    const Zorvan::ReadResult read = Zorvan::ReadFileBounded(plain.target, rule_->largestFile, plain.bytes);
    const int error = errno;
    if (read == Zorvan::ReadResult::Ok) {
        plain.kind = rule_->judge(plain.bytes, ram) ? Plain::Save : Plain::NotThisGame;
        plain.recorded = RecordedImage(RecordName(path_), plain.bytes, plain.writer);
        if (plain.kind == Plain::NotThisGame)
            plain.why = "is not a save of this game";
    } else if (read == Zorvan::ReadResult::Missing) {
        plain.kind = Plain::Missing; // gone since the look
    } else {
        plain.kind = read == Zorvan::ReadResult::TooLarge   ? Plain::NotThisGame
                     : read == Zorvan::ReadResult::NotAFile ? Plain::LeftAlone
                                                            : Plain::Unreadable;
        plain.why = WhyUnread(plain.target, read, error);
    }
    // A file that cannot be used and may not be written stays as it is.
    if (plain.readOnly && plain.kind != Plain::Save && plain.kind != Plain::Missing) {
        plain.kind = Plain::LeftAlone;
        plain.why = plain.why + " and is read-only";
    }
    if (plain.readOnly && plain.kind == Plain::Save)
        plain.why = "is read-only";
    return plain;
}

bool BatteryFile::WriteRecord(const std::vector<uint8_t> &save)
{
    const std::string text = RecordText(image_, Crc32(save));
    return Zorvan::WriteFileReplacing(RecordName(path_), reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

bool BatteryFile::KeptOnly(const std::vector<uint8_t> &ram, const std::string &why)
{
    const std::string opening = SaveOpening("save", path_);
    if (direct_) {
        note_ = opening + "the save was not written: " + why + ".";
        return false;
    }
    note_ = opening + why + ", so the save is kept as " + FileOnly(own_) +
            "; the game goes on from it when it runs again, and a later save puts it at " + FileOnly(path_) +
            " once that name can take it.";
    snapshot_ = ram;
    pending_ = true;
    return false; // not written at its name, which is as it was
}

void BatteryFile::Clear()
{
    path_.clear();
    rule_ = nullptr;
    image_ = 0;
    snapshot_.clear();
    backupDone_ = false;
    own_.clear();
    ownState_ = Own::None;
    ownWhy_.clear();
    ownKeptAs_.clear();
    direct_ = false;
    pending_ = false;
    mode_ = 0644;
    note_.clear();
}

std::string BatteryFile::TakeNote()
{
    std::string note;
    note.swap(note_);
    return note;
}

std::string BatteryFile::StartNote(const Plain &plain, bool loaded, bool fromOwn) const
{
    const std::string opening = SaveOpening("save", path_);
    const std::string name = FileOnly(path_), own = FileOnly(own_);
    if (ownState_ == Own::Damaged || ownState_ == Own::Blocked)
        return opening + own + " " + ownWhy_ + ". The game starts " +
               (loaded ? "from " + name + " instead" : std::string("with empty save memory")) + "; " +
               (ownState_ == Own::Damaged ? own + " is moved aside when the game saves."
                                          : "its save goes to " + name + " only.");
    if (fromOwn)
        return std::string();
    if (loaded && plain.recorded && plain.writer != image_)
        return opening + "this game has no save of its own yet, so it starts from " + name +
               ", the save of another game file of the same name. That save is kept as " +
               FileOnly(ImageSaveName(path_, plain.writer)) + " when this game saves, and that game goes on from it.";
    if (loaded)
        return std::string();
    switch (plain.kind) {
    case Plain::NotThisGame:
        if (plain.recorded && plain.writer != image_)
            return opening + name + " " + plain.why +
                   " (another game file of the same name saved it). The game starts with empty save memory; that "
                   "save is kept as " +
                   FileOnly(ImageSaveName(path_, plain.writer)) + " when this game saves.";
        [[fallthrough]];
    case Plain::Unreadable:
        return opening + name + " " + plain.why +
               ". The game starts with empty save memory; the file is moved aside when the game saves.";
    case Plain::LeftAlone:
        return opening + name + " " + plain.why + ". The game starts with empty save memory; " +
               (direct_ || ownState_ == Own::Blocked ? std::string("its save cannot be written.")
                                                     : "its save will be kept as " + own + ".");
    case Plain::Missing:
    case Plain::Save:
        break;
    }
    return std::string();
}

bool BatteryFile::Load(const std::string &path, const BatteryRule &rule, std::vector<uint8_t> &ram, uint32_t image)
{
    Clear();
    path_ = path;
    rule_ = &rule;
    image_ = image;
    if (path.empty()) {
        snapshot_ = ram;
        return false;
    }
    own_ = ImageSaveName(path_, image_);
    std::vector<uint8_t> ownRam = ram;
    LookAtOwn(ownRam);
    std::vector<uint8_t> saved = ram;
    const Plain plain = LookAtPlain(saved);
    // A writer killed part way left its temporary file beside a link's
    // target, in a folder that is not the program's to clear whole.
    if (plain.target != path_)
        Zorvan::RemoveLeftTemporariesOf(plain.target);
    if (plain.kind == Plain::Save || plain.kind == Plain::NotThisGame)
        mode_ = plain.mode;
    // A save that took the plain name and its record, whose own file a kill
    // left behind: either will do, and the own file goes, so that no second
    // name of the plain save outlives the session that made it.
    if (ownState_ == Own::Whole && plain.kind == Plain::Save && plain.recorded && plain.writer == image_ &&
        ownRam == saved && Zorvan::RemoveFile(own_))
        ownState_ = Own::None;
    // The image's own file, when whole, is its latest save: it exists only
    // while the plain name could not take it.
    bool loaded = false, fromOwn = false;
    if (ownState_ == Own::Whole) {
        ram.swap(ownRam);
        loaded = fromOwn = true;
        // It goes to the plain name at shutdown, unless another image's
        // save stands there, which stays until this game changes its memory.
        pending_ = !(plain.recorded && plain.writer != image_);
    } else if (plain.kind == Plain::Save) {
        ram.swap(saved);
        loaded = true;
    }
    // A game without a save under today's names goes on from the one an
    // earlier version kept under another name (left there as it is).
    const std::string &former = FormerSaveName();
    if (!loaded && plain.kind == Plain::Missing && ownState_ == Own::None && !former.empty() &&
        Zorvan::FolderOfPath(former) == Zorvan::FolderOfPath(path_)) {
        std::vector<uint8_t> bytes, earlier = ram;
        if (Zorvan::ReadFileBounded(former, rule.largestFile, bytes) == Zorvan::ReadResult::Ok &&
            rule.judge(bytes, earlier)) {
            ram.swap(earlier);
            snapshot_ = ram;
            pending_ = true;
            note_ = SaveOpening("save", path_) + "the game starts from " + FileOnly(former) +
                    ", where an earlier version kept its save; from now on its save is kept as " + FileOnly(path_) +
                    ", and " + FileOnly(former) + " stays as it is.";
            return true;
        }
    }
    snapshot_ = ram;
    note_ = StartNote(plain, loaded, fromOwn);
    return loaded;
}

bool BatteryFile::NeedsWriting(const std::vector<uint8_t> &ram) const
{
    if (path_.empty() || !rule_)
        return false;
    // RAM the game left as it started holds nothing new: the files stay.
    return pending_ || snapshot_.size() < ram.size() || !std::equal(ram.begin(), ram.end(), snapshot_.begin());
}

// First the save is made whole under the image's own name, so that from
// here on no step can cost it. The own file it replaces, the save this
// session went on from, is kept as the backup; an own file that is no save
// is kept aside first; where nothing can be written at that name (a folder,
// an immutable file) the save goes to the plain name alone.
bool BatteryFile::WriteOwnFirst(const std::vector<uint8_t> &file)
{
    direct_ = ownState_ == Own::Blocked;
    if (ownState_ == Own::Damaged) {
        ownKeptAs_ = Zorvan::LinkAsDamaged(own_);
        direct_ = ownKeptAs_.empty();
    }
    if (direct_)
        return true;
    std::vector<uint8_t> before;
    const bool replaces = ownState_ == Own::Whole &&
                          Zorvan::ReadFileBounded(own_, rule_->largestFile, before) == Zorvan::ReadResult::Ok &&
                          before != file;
    const std::string backup = replaces && !backupDone_ ? Zorvan::NameWith(path_, ".bak") : std::string();
    const Zorvan::WriteResult wrote = Zorvan::WriteFileKeepingBackup(own_, file.data(), file.size(), mode_, backup);
    if (wrote == Zorvan::WriteResult::Written) {
        backupDone_ = backupDone_ || !backup.empty();
        ownState_ = Own::Whole;
        return true;
    }
    const int error = errno;
    const std::string opening = SaveOpening("save", path_);
    if (wrote == Zorvan::WriteResult::BackupNotMade) {
        note_ = opening + "the save was not written: " + FileOnly(own_) +
                ", the save the game started from, could "
                "not first be kept as " +
                FileOnly(backup) + " (" + Cause(error) + "); it is as it was.";
        return false;
    }
    if (error == EROFS || (error == EACCES && access(Zorvan::FolderOfPath(own_).c_str(), W_OK) != 0)) {
        note_ = opening + "the save was not written: the folder is read-only. Make the folder writable and the "
                          "game's next save is written.";
        return false;
    }
    if (error == EPERM || error == EACCES || error == EISDIR) {
        direct_ = true; // the name itself refuses (an immutable file): the plain name alone
        return true;
    }
    note_ = opening + "the save was not written: " + FileOnly(own_) + " could not be written (" + Cause(error) +
            "); the files there are as they were.";
    return false;
}

// What stands at the plain name is kept before the save replaces it:
// another image's save under that image's own name, a save whose writer is
// unknown under a name from its content, a file that is no save as
// ".damaged", and this image's save as the backup.
bool BatteryFile::KeepWhatPlainHolds(const Plain &plain, std::string &backup, std::string &told, std::string &why)
{
    const std::string name = FileOnly(path_);
    const std::string bak = backupDone_ ? std::string() : Zorvan::NameWith(path_, ".bak");
    if (plain.kind == Plain::Missing)
        return true;
    if (plain.kind == Plain::LeftAlone || plain.readOnly) {
        why = name + " " + plain.why;
        return false;
    }
    if (plain.kind == Plain::Save && plain.recorded && plain.writer == image_) {
        backup = bak;
        return true;
    }
    if (plain.recorded && plain.writer != image_)
        return KeepOthersSave(plain, bak, backup, told, why);
    if (plain.kind == Plain::Save)
        return KeepUnknownSave(plain, bak, backup, told, why);
    const std::string keptAs = Zorvan::LinkAsDamaged(plain.target);
    if (keptAs.empty()) {
        why = name + ", which " + plain.why + ", could not be moved aside (" + Cause(errno) + ")";
        return false;
    }
    told =
        SaveOpening("save", path_) + name + " " + plain.why + "; it has been moved aside as " + FileOnly(keptAs) + ".";
    return true;
}

// Another image's save: kept under that image's own name, unless that file
// is whole already (that image's latest, never replaced): the plain save is
// then that image's older one, and this session's backup.
bool BatteryFile::KeepOthersSave(const Plain &plain, const std::string &bak, std::string &backup, std::string &told,
                                 std::string &why)
{
    const std::string name = FileOnly(path_), theirs = ImageSaveName(path_, plain.writer);
    std::vector<uint8_t> kept;
    const Zorvan::ReadResult read = Zorvan::ReadFileBounded(theirs, rule_->largestFile, kept);
    const bool whole = read == Zorvan::ReadResult::Ok || read == Zorvan::ReadResult::TooLarge;
    const Kept result = KeepOthersFile(plain.target, theirs, whole);
    if (result == Kept::Failed) {
        why = name + ", the save of another game file of the same name, could not first be kept as " +
              FileOnly(theirs) + " (" + Cause(errno) + ")";
        return false;
    }
    if (result == Kept::Made)
        told = SaveOpening("save", path_) + name + " held the save of another game file of the same name; it is now " +
               "kept as " + FileOnly(theirs) + ", and that game goes on from it when it runs again.";
    else
        backup = bak;
    return true;
}

// A save whose writer cannot be told: kept where no session replaces it,
// besides being this session's backup.
bool BatteryFile::KeepUnknownSave(const Plain &plain, const std::string &bak, std::string &backup, std::string &told,
                                  std::string &why)
{
    const std::string name = FileOnly(path_);
    std::string kept;
    const Kept result = KeepUnknownFile(plain.target, path_, Crc32(plain.bytes), kept);
    if (result == Kept::Failed) {
        why = name + ", a save whose game file is not known, could not first be kept as " + FileOnly(kept) + " (" +
              Cause(errno) + ")";
        return false;
    }
    if (result == Kept::Made)
        told = SaveOpening("save", path_) + name + " held a save whose game file is not known; it is now kept as " +
               FileOnly(kept) + ", which no game replaces. To play on from it, copy it over " + name + ".";
    backup = bak;
    return true;
}

bool BatteryFile::PutAtPlain(const std::vector<uint8_t> &file, const Plain &plain, const std::string &backup,
                             std::string &why)
{
    // Written afresh rather than given the own file's second name: a file
    // shared by two names would let a program writing into the plain one in
    // place (a copy command) change the own file too.
    const Zorvan::WriteResult put =
        Zorvan::WriteFileKeepingBackup(plain.target, file.data(), file.size(), mode_, backup);
    if (put == Zorvan::WriteResult::Written) {
        backupDone_ = backupDone_ || !backup.empty();
        return true;
    }
    why = put == Zorvan::WriteResult::BackupNotMade
              ? FileOnly(path_) + " could not first be kept as " + FileOnly(backup) + " (" + Cause(errno) + ")"
              : FileOnly(path_) + " could not be replaced (" + Cause(errno) + ")";
    return false;
}

bool BatteryFile::Save(const std::vector<uint8_t> &ram)
{
    note_.clear();
    if (!NeedsWriting(ram))
        return true;
    pending_ = false;
    std::vector<uint8_t> encoded;
    if (rule_->encode && !rule_->encode(ram, encoded)) {
        note_ = SaveOpening("save", path_) + "the save was not written: it could not be prepared.";
        return false;
    }
    const std::vector<uint8_t> &file = rule_->encode ? encoded : ram;
    if (!WriteOwnFirst(file))
        return false;
    // What stands at the plain name is judged now, under the folder's lock,
    // not from what the game saw when it started.
    Zorvan::FolderLock lock(Zorvan::FolderOfPath(path_));
    if (lock.Busy())
        return KeptOnly(ram, "another game is saving in this folder at the moment");
    std::vector<uint8_t> probe = snapshot_;
    const Plain plain = LookAtPlain(probe);
    std::string backup, told, why;
    if (!KeepWhatPlainHolds(plain, backup, told, why) || !PutAtPlain(file, plain, backup, why)) {
        // A copy made now of what stands there stays (it is whole), and is
        // told of with the rest.
        KeptOnly(ram, why);
        note_ = told + (told.empty() ? "" : " ") + note_;
        return false;
    }
    // The record goes after the save: until it names the new save, the
    // image's own file (removed only once it does) is what the image finds.
    const bool recorded = WriteRecord(file);
    if (recorded && !direct_) {
        Zorvan::RemoveFile(own_);
        ownState_ = Own::None;
    }
    note_ = told;
    if (!ownKeptAs_.empty())
        note_ += std::string(note_.empty() ? "" : " ") + SaveOpening("save", path_) + FileOnly(own_) + " " + ownWhy_ +
                 "; it has been moved aside as " + FileOnly(ownKeptAs_) + ".";
    if (!recorded && !direct_)
        note_ += std::string(note_.empty() ? "" : " ") + SaveOpening("save", path_) + FileOnly(RecordName(path_)) +
                 ", which says which game file saved it, could not be written; the save is also kept as " +
                 FileOnly(own_) + ".";
    ownKeptAs_.clear();
    snapshot_ = ram;
    return true;
}

} // namespace ConsoleFiles
