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
// the save) written beside it; the own file goes once both are in place. An
// image's own file, when whole, is its latest save (unless the record says
// the plain save is the image's and newer), so a program killed or a disk
// that fills at any step leaves every image's latest save in a file it
// finds. What to keep is decided under the folder's lock at the moment of
// writing, from the files as they are then: another image's save at the
// plain name is kept under that image's own name first, unless that image's
// own file is already as new. A save without a record, or changed since its
// record was written, is used as any save is: the record only ever keeps a
// save, never refuses one.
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
    enum class Found { None, Usable, NotThisGame, Unreadable, LeftAlone };
    // The image's own kept file: none, a whole save, a file that is no save
    // of this game (kept aside before it is replaced), or a name nothing can
    // be written over (a folder).
    enum class Own { None, Whole, Damaged, Blocked };

    void LookAtOwn(std::vector<uint8_t> &ram);
    bool WriteRecord(const std::vector<uint8_t> &save);
    // Ends a save that is whole under the image's own name only.
    bool KeptOnly(const std::vector<uint8_t> &ram, const std::string &why);

    std::string path_;   // the save's name
    std::string target_; // where a write goes: the link's target, or path_
    const BatteryRule *rule_ = nullptr;
    uint32_t image_ = 0; // the running game's image
    std::vector<uint8_t> snapshot_;
    Found found_ = Found::None;
    bool readOnly_ = false;
    bool backupDone_ = false;
    // The save at path_ was written by the image owner_ (not this one).
    bool othersSave_ = false;
    uint32_t owner_ = 0;
    std::string own_; // the image's own kept file
    Own ownState_ = Own::None;
    // The game started from its own file, which is not at the plain name
    // yet: it goes there at shutdown even when nothing changed.
    bool pending_ = false;
    // The memory the game started with when it came from its own file: a
    // save at the plain name without a record that holds anything else is
    // some image's of this name, which cannot be told, and is not replaced.
    std::vector<uint8_t> ownStart_;
    std::string ownWhy_; // why that file cannot be used
    unsigned mode_ = 0644;
    std::string why_; // why the file found at start cannot be used
    std::string note_;
};

} // namespace ConsoleFiles
