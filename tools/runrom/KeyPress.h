// A key held from one frame on for a number of frames, as the benchmark
// tools take it on their command lines ("FRAME:KEY[:FRAMES]").
#pragma once

#include <QString>

namespace ZorvanEngine {
class Module;
} // namespace ZorvanEngine

namespace RunRom {

struct KeyPress {
    int frame = 0;
    QString key; // a key setting of the module ("vkStart") or a virtual-key number
    int frames = 2;
};

// A whole decimal number of at least `minimum`; false leaves value alone.
bool ReadNumber(QString const &text, int minimum, int &value);

// Reads "FRAME:KEY[:FRAMES]"; false when the text is not of that form.
bool ReadPress(QString const &text, KeyPress &press);

// The virtual key a command-line key stands for in the module; -1 when it
// names none.
int ResolveKey(ZorvanEngine::Module &module, QString const &key);

} // namespace RunRom
