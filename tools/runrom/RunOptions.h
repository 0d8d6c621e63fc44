// runrom's command line (its contract is at the top of main.cpp).
#pragma once

#include "tools/runrom/KeyPress.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace RunRom {


struct RunOptions {
    QString module;
    int frames = 600;
    QString png;
    QString hashes; // a line per frame shown: its number and the hash of its picture
    std::vector<KeyPress> presses;
    bool sound = false;
    QString wav; // the sound of the timed frames goes here (sound on)
    QString home;
    QStringList images;
};

// Reads the arguments after the program's name; false with the reason in
// `error` when they do not form a valid command line.
bool ParseOptions(QStringList const &arguments, RunOptions &options, QString &error);

extern char const kUsage[];

} // namespace RunRom
