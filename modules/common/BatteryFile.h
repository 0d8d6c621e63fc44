// The battery file every console keeps beside its games: the cartridge's
// save memory, read whole and judged at start, written at shutdown only when
// the game changed that memory, and never at the cost of a save.
//
// Each console supplies a Rule (the largest file it reads, how it judges a
// whole file and turns it into its RAM image, how it turns that image back
// into a file) and hands over its RAM as one image in its own order, with
// the CRC-32 of its game image. This piece does the rest, the same way for
// all: regular files only; a link is read and written where it points; a
// dangling link, a pipe or a device, and a file whose mode bits forbid
// writing are never written over; a file that is no save of this game is
// kept as "<name>.damaged" when the game's save replaces it; the save of
// this game (or one without a record) that stands there is kept once a
// session as "<name>.bak", after the new save is written whole; and the
// user is told, in one wording for every console, what happened and why.
//
// Two images of one file name share the save's name. Each save is written
// first under the image's own name "<game>.<image's CRC>.save" and only then
// put at the plain name, with "<name>.owner" (the CRC-32 of the image and of
// the save) written beside it; the own file goes once both are in place, so
// it exists only while the plain name could not take the save, and when
// whole it is the image's latest save. No choice is made from a file's
// time. What to keep is decided under the folder's lock at the moment of
// writing, from the files as they are then: another image's save at the
// plain name is kept under that image's own name (unless that image's own
// file is whole: its latest, never replaced), a save whose writer is
// unknown (no record, or one of other bytes) under a name from its content,
// and the save this session replaces, under whichever name it stood, as
// "<name>.bak". A plain name that must be left alone (read-only, no file,
// a dangling link) leaves the save under the image's own name, which the
// next session goes on from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ConsoleFiles {

// The name under which a file of the image whose CRC-32 is image is kept
// beside the file of the plain name path: ".<image in hex>" put before the
// last tail bytes of path ("<game>.save" with tail 5 gives
// "<game>.<image>.save"), shortened as the other names are when it would
// pass the limit on one name.
std::string ImageFileName(const std::string &path, size_t tail, uint32_t image);

struct BatteryRule {
    // Bytes read at most; a longer file is not a save of this game.
    size_t largestFile;
    // Judges a whole file: true when it is a save of this game, with ram
    // (the RAM as the start left it) changed to what the file holds.
    bool (*judge)(const std::vector<uint8_t> &file, std::vector<uint8_t> &ram);
    // The file for a RAM image; null: the file is the image itself.
    bool (*encode)(const std::vector<uint8_t> &ram, std::vector<uint8_t> &file);
};

class BatteryFile {
public:
    // At start: reads the image's latest save (its own kept file, else the
    // save at path; empty path: the game has none) and, when it is a save of
    // this game, puts what it holds into ram; true then. ram as it ends up
    // is the start snapshot Save compares with.
    bool Load(const std::string &path, const BatteryRule &rule, std::vector<uint8_t> &ram, uint32_t image);

    // At shutdown: writes ram when it differs from the first ram.size()
    // bytes of the snapshot. False when a save was needed and not written;
    // the file at path is then as it was (the save may still have been kept
    // under the image's own name, which the note then says).
    bool Save(const std::vector<uint8_t> &ram);

    // What the user must hear now, once (empty: nothing): after Load, a
    // file that cannot be used; after Save, what the save did or could not.
    std::string TakeNote();

    // Forgets the game (no file, no snapshot, nothing to tell).
    void Clear();

    // The names kept beside the save at path: its record, and the save of
    // the image with CRC-32 image once another image's replaced it.
    static std::string RecordName(const std::string &path);
    static std::string ImageSaveName(const std::string &path, uint32_t image);

private:
    // What stands at the plain name, judged at start and again under the
    // folder's lock when the game saves.
    struct Plain {
        enum Kind { Missing, Save, NotThisGame, Unreadable, LeftAlone } kind = Missing;
        std::string target; // where a write goes: the link's target, or the name
        bool readOnly = false;
        unsigned mode = 0644;
        std::string why;            // why it cannot be used or written
        std::vector<uint8_t> bytes; // its bytes, when read
        bool recorded = false;      // the record names its writer
        uint32_t writer = 0;
    };
    // The image's own kept file: none, a whole save, a file that is no save
    // of this game (kept aside before it is replaced), or a name nothing can
    // be written over (a folder).
    enum class Own { None, Whole, Damaged, Blocked };

    Plain LookAtPlain(std::vector<uint8_t> &ram) const;
    void LookAtOwn(std::vector<uint8_t> &ram);
    std::string StartNote(const Plain &plain, bool loaded, bool fromOwn) const;
    // The steps of Save, in order.
    bool NeedsWriting(const std::vector<uint8_t> &ram) const;
    bool WriteOwnFirst(const std::vector<uint8_t> &file);
    bool KeepWhatPlainHolds(const Plain &plain, std::string &backup, std::string &told, std::string &why);
    bool KeepOthersSave(const Plain &plain, const std::string &bak, std::string &backup, std::string &told,
                        std::string &why);
    bool KeepUnknownSave(const Plain &plain, const std::string &bak, std::string &backup, std::string &told,
                         std::string &why);
    bool PutAtPlain(const std::vector<uint8_t> &file, const Plain &plain, const std::string &backup, std::string &why);
    bool WriteRecord(const std::vector<uint8_t> &save);
    // Ends a save that the plain name could not take: kept under the
    // image's own name (told), or, where that name is blocked, not written.
    bool KeptOnly(const std::vector<uint8_t> &ram, const std::string &why);

    std::string path_; // the save's name
    const BatteryRule *rule_ = nullptr;
    uint32_t image_ = 0; // the running game's image
    std::vector<uint8_t> snapshot_;
    bool backupDone_ = false;
    std::string own_; // the image's own kept file
    Own ownState_ = Own::None;
    std::string ownWhy_;    // why that file cannot be used
    std::string ownKeptAs_; // where a damaged own file was moved aside
    // The own file's name takes no save this time: the plain name alone.
    bool direct_ = false;
    // The game started from its own file, which is not at the plain name
    // yet: it goes there at shutdown even when nothing changed.
    bool pending_ = false;
    unsigned mode_ = 0644;
    std::string note_;
};

} // namespace ConsoleFiles
