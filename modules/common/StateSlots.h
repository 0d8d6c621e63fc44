// The state slots of two images of one file name, kept apart the way their
// battery files are. A slot's plain name "<game>-<n>.state" stays the one
// of the common case, and the state files' bytes stay as the consoles write
// them: each console's header already records the CRC-32 of the image a
// state was saved from. Before an image's state replaces a state that
// another image saved, that state is kept as "<game>.<its image's CRC>-<n>.state"
// (one file per image and slot); an image whose plain slot holds another
// image's state loads its own such file; and an image that writes its own
// plain slot removes its kept file, older now. A state without a record
// is used and replaced as any state is: the record only ever keeps a state,
// never refuses one.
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
// A console's state writer: true when the whole state took the name path.
using StateWriter = bool (*)(char const *path);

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

// The file the image loads for the slot named path: path when it holds the
// image's state or a file without a record; else (another image's state,
// or no file) the image's kept file when there is one; else path (whose
// reader refuses another game's state).
std::string StateToLoad(const std::string &path, uint32_t image, StateRecordReader read);

// Whether the image has a file to load for the slot named path: path, or
// its kept file.
bool SlotHasState(const std::string &path, uint32_t image);

// Writes the image's state to the slot named path with write, first keeping
// another image's state found there under that image's name. False when
// the state was not written: the keeping or the write failed, and every
// file is as it was. note gets what the user must hear (empty: nothing): a
// state newly kept, with both names, or why the keeping failed.
bool WriteStateSlot(const std::string &path, uint32_t image, StateRecordReader read, StateWriter write,
                    std::string &note);

} // namespace ConsoleFiles
