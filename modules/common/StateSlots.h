// The state slots of two images of one file name, kept apart the way their
// battery files are, by one policy. A slot's plain name "<game>-<n>.state"
// stays the one of the common case, and the state files' bytes stay as the
// consoles write them: each console's header already records the CRC-32 of
// the image a state was saved from. A state is written first under the
// image's own name "<game>.<image's CRC>-<n>.state", then put at the plain
// name, and the own file goes once it is there: a program killed at any
// step leaves the image's latest state in a file it loads. Another image's
// state at the plain name is kept under that image's own name first, unless
// that file is already its state. A state without a record is used and
// replaced as any state is: the record only ever keeps a state, never
// refuses one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ConsoleFiles {

// A console's reader of the record in a state file's header (never more of
// the file): true with the CRC-32 of the image the state was saved from;
// false when the file holds no record (an older state, no state of this
// console, no readable file).
using StateRecordReader = bool (*)(char const *path, uint32_t &image);
// A console's state writer: true when the whole state took the name path;
// else false with the reason, a clause ("it could not be written (...)").
using StateWriter = bool (*)(char const *path, std::string &reason);
// The reason a writer gives when its write failed: the cause from errno.
std::string WriteFailure();

// The record in a state header as every console's carries it: the format's
// five magic bytes, the image's CRC-32 at bytes 8-11 (little-endian) and at
// byte 12 a 1 that says it is there (states written before hold 0 there).
constexpr size_t StateHeaderSize = 16;
bool StateHeaderRecord(const std::vector<uint8_t> &header, const uint8_t (&magic)[5], uint32_t &image);
// The same from the first bytes of an uncompressed state file.
bool ReadStateHeaderRecord(const std::string &path, const uint8_t (&magic)[5], uint32_t &image);

// Where the state of the image with CRC-32 image is kept for the slot whose
// plain name is path: "<game>-<n>.state" gives "<game>.<image>-<n>.state".
std::string ImageStateName(const std::string &path, uint32_t image);

// The file the image loads for the slot named path: its own kept file when
// there is one (a damaged one too: its reader then says why, naming it),
// else path (whose reader refuses another game's state).
std::string StateToLoad(const std::string &path, uint32_t image, StateRecordReader read);

// Whether the image has a state of its own for the slot named path: its
// kept file, or a file at path that holds its state or no record at all. A
// slot holding only another image's state is empty for this one.
bool SlotHasState(const std::string &path, uint32_t image, StateRecordReader read);

// Writes the image's state to the slot named path with write, keeping
// another image's state found there under that image's name. False when
// the state was not written at path, which is then as it was: note says so
// when the state was still kept under the image's own name (it loads from
// there), else why has the reason, for the caller's message naming the slot.
// note gets what the user must hear (empty: nothing): a state newly kept,
// with both names, or why the state stayed under the image's own name.
bool WriteStateSlot(const std::string &path, uint32_t image, StateRecordReader read, StateWriter write,
                    std::string &note, std::string &why);

} // namespace ConsoleFiles
