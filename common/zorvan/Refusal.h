// Why a file was refused, in words a user can act on, worded once for every
// console: the same fault in a game image or a saved state reads the same
// whichever console met it.
//
// Game images: whatever part refuses one (the engine before any module is
// asked, or the module that reads it) notes its reason here; the engine
// clears the note before each start, and the front end puts the note in the
// box that tells the user the file did not open. One note: the last one
// made wins.
//
// Saved states: the reader prints one console line with the reason and what
// exactly was wrong, and hands the reason to the module, which tells the
// user.
#pragma once

#include "common/zorvan/SafeFile.h"

#include <string>
#include <string_view>

namespace Zorvan {

// Keeps reason (UTF-8) as the reason of the current start; null is ignored.
void noteRefusal(char const *reason);
// The reason noted since the last clearRefusal; empty when none was.
std::string lastRefusal();
void clearRefusal();

namespace Refusals {

// Any file.
inline constexpr char const *FileMissing = "The file does not exist";
inline constexpr char const *NotAFile = "The path names no file (a pipe, a device or a folder)";
inline constexpr char const *FileDenied = "The file may not be read";
inline constexpr char const *FileUnreadable = "The file cannot be read";

// Game images.
inline constexpr char const *ImageEmpty = "The file is empty";
inline constexpr char const *ImageIsText = "The file is text, not a game image";
inline constexpr char const *ImageTooSmall = "The file is too small to be a game image of this console";
inline constexpr char const *ImageTooLarge = "The file is larger than any game image of this console";
inline constexpr char const *ImageCutShort = "The image is cut short: pages of the game are missing";
inline constexpr char const *NotAnImageOfThisConsole = "The file is not a game image of this console";
inline constexpr char const *ArchiveEmpty = "No file could be read from the zip archive";
inline constexpr char const *ArchiveWithoutImage = "The zip archive holds no game image of this console";
inline constexpr char const *ArchiveMemberUnopenable = "The game in the zip archive cannot be opened";
inline constexpr char const *ArchiveDamaged = "The zip archive is damaged";
inline constexpr char const *GzipDamaged = "The gzip data is damaged";

// Saved states.
inline constexpr char const *StateEmpty = "The state file is empty";
inline constexpr char const *StateWrongLength = "The state file has the wrong length";
inline constexpr char const *StateOfAnotherGame = "The state was saved with another game";
inline constexpr char const *NotAStateOfThisConsole = "The file is not a saved state of this console";
inline constexpr char const *StateDamaged = "The state file is damaged";
inline constexpr char const *NoGameRunning = "No game is running";

} // namespace Refusals

// The reason a file could not be read, for a read that did not give its
// bytes (missing, not a file, denied, failed); null for Ok and TooLarge,
// whose meaning depends on what was read.
char const *whyUnread(ReadResult result);

// A refused game image: the reason on a console line of its own, and noted
// for the box. The console's own progress word ("FAILED") comes before it.
void refuseImage(char const *reason);

// A refused state file: the console line "State file <name> refused: <why>
// (<detail>)." (without the parenthesis when detail is empty), and why in
// *reason when given, for the module to tell the user. Returns false, what
// the state file's reader then returns.
bool refuseState(std::string_view name, char const *why, std::string *reason, std::string_view detail = {});

// A state file not written: the console line "State file <name> not saved:
// <why>." and why (a clause that continues the user's sentence) in *reason
// when given. Returns false, what the state file's writer then returns.
bool stateNotSaved(std::string_view name, char const *why, std::string *reason);

} // namespace Zorvan
