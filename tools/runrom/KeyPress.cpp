/*
 * Parses a --press argument into a KeyPress, and later turns its key text into a virtual key of
 * the opened module. ReadPress splits on ':' and uses ReadNumber for the frame (at least 0) and
 * the optional length (at least 1).
 */
#include "tools/runrom/KeyPress.h"

#include "engine/Module.h"
#include "engine/QtString.h"
#include "platform/ondrel/Input.h"

#include <QStringList>

namespace RunRom {

bool ReadNumber(QString const &text, int minimum, int &value)
{
    bool ok = false;
    int const number = text.toInt(&ok, 10);
    if (!ok || number < minimum)
        return false;
    value = number;
    return true;
}

bool ReadPress(QString const &text, KeyPress &press)
{
    QStringList const parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3 || parts[1].isEmpty())
        return false;
    press.key = parts[1];
    // On failure press may already be partly filled; "5:vkStart" keeps frames at its default.
    return ReadNumber(parts[0], 0, press.frame) && (parts.size() == 2 || ReadNumber(parts[2], 1, press.frames));
}

int ResolveKey(ZorvanEngine::Module &module, QString const &key)
{
    bool number = false;
    int const code = key.toInt(&number, 10);
    if (number)
        return code >= 0 && code < Ondrel::Input::KeyCount ? code : -1;
    Zorvan::String const setting = ToZorvanString(key);
    return module.GetSettings().Contains(setting) ? module.GetSettings().GetInt(setting) : -1;
}

} // namespace RunRom
