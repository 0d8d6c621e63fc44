// The second names a save folder keeps beside a plain save or state name,
// made the one way for battery files and states alike: another game
// file's save standing at the plain name is kept under that image's own
// name before anything replaces it, and a save whose writer is unknown
// under a name of its own taken from its content, where no session
// replaces it. Messages name the game file and the folder once.
#pragma once

#include <cstdint>
#include <string>

namespace ConsoleFiles {

enum class Kept { Made, Already, Failed };

// Whether anything stands at path: a file, a folder, a pipe or a link,
// a dangling one too.
bool NameTaken(const std::string &path);

// Keeps the file at plain (another image's) also as theirs, that image's
// own name, before plain is replaced: a copy, never a second name for the
// same file, so that a program writing into plain in place later (a copy
// command) leaves it as it is. theirsWhole: theirs already holds a
// whole file of that image, its latest (an own file exists only while the
// plain name could not take it), which is never replaced: Already. A name
// taken since the look (that image's own save, written outside the folder
// lock) is Already too; a damaged file there is moved aside first. Failed
// leaves errno.
Kept KeepOthersFile(const std::string &plain, const std::string &theirs, bool theirsWhole);

// Keeps the file at from (what stands at the save name, or where its link
// leads), whose writer is unknown, also under a name of its own from its
// content beside the save name ("<name>.<crc of content>"): no session
// ever replaces it. kept gets the name. Already: it holds the same bytes.
Kept KeepUnknownFile(const std::string &from, const std::string &name, uint32_t contentCrc, std::string &kept);

// The name the running game's file has for the user ("nesbat.nes"), set
// by the module glue before the machine starts; messages name it.
void SetGameFileName(const std::string &name);
const std::string &GameFileName();

// The name an earlier version gave the running game's battery file, where
// it differs from today's (set by the glue before the machine starts;
// empty: none). A game without a save under today's names starts from it.
void SetFormerSaveName(const std::string &name);
const std::string &FormerSaveName();

// "The save of <game> (in <folder>): " and names from then on without the
// folder: how every save message begins.
std::string FileOnly(const std::string &path);
std::string SaveOpening(const std::string &what, const std::string &path);

} // namespace ConsoleFiles
