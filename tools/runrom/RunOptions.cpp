/*
 * Turns the argument list into RunOptions in one pass. Options with a value consume the next
 * argument, and a repeated option overwrites the earlier value, except --press, which appends. Any
 * other argument not starting with "--" is an image name. The first bad argument stops parsing,
 * with its reason in error.
 */
#include "tools/runrom/RunOptions.h"

namespace RunRom {

char const kUsage[] = "usage: runrom [--module FILE.so] [--frames N] [--png FILE] [--hashes FILE] [--press FRAME:KEY[:FRAMES]]... "
                      "[--sound] [--wav FILE] [--home DIR] IMAGE...\n";

bool ParseOptions(QStringList const &arguments, RunOptions &options, QString &error)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString const &argument = arguments[i];
        bool const takesValue = argument == QLatin1String("--module") || argument == QLatin1String("--frames") ||
                                argument == QLatin1String("--png") ||
                                argument == QLatin1String("--hashes") || argument == QLatin1String("--press") ||
                                argument == QLatin1String("--home") || argument == QLatin1String("--wav");
        // This check runs before any branch, so every value option fails the same way when it
        // comes last: "--frames" alone gives "--frames needs a value".
        if (takesValue && i + 1 >= arguments.size()) {
            error = argument + QLatin1String(" needs a value");
            return false;
        }
        if (argument == QLatin1String("--module")) {
            // A value is taken as it is, even if it starts with "--": "--png --frames" names the
            // PNG file "--frames".
            options.module = arguments[++i];
        } else if (argument == QLatin1String("--frames")) {
            if (!ReadNumber(arguments[++i], 1, options.frames)) {
                error = QLatin1String("--frames needs a number of at least 1, not ") + arguments[i];
                return false;
            }
        } else if (argument == QLatin1String("--png")) {
            options.png = arguments[++i];
        } else if (argument == QLatin1String("--hashes")) {
            options.hashes = arguments[++i];
        } else if (argument == QLatin1String("--press")) {
            KeyPress press;
            if (!ReadPress(arguments[++i], press)) {
                error = QLatin1String("--press needs FRAME:KEY[:FRAMES], not ") + arguments[i];
                return false;
            }
            options.presses.push_back(press);
        } else if (argument == QLatin1String("--sound")) {
            options.sound = true;
        } else if (argument == QLatin1String("--wav")) {
            options.wav = arguments[++i];
        } else if (argument == QLatin1String("--home")) {
            options.home = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--"))) {
            error = QLatin1String("unknown option ") + argument;
            return false;
        } else {
            options.images.append(argument);
        }
    }
    // Options alone do not make a run; at least one image is required.
    if (options.images.isEmpty()) {
        error = QLatin1String("no image given");
        return false;
    }
    return true;
}

} // namespace RunRom
