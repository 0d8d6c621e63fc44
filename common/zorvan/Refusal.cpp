#include "common/zorvan/Refusal.h"

#include "common/zorvan/Console.h"

#include <cctype>
#include <cerrno>
#include <mutex>

namespace Zorvan {

namespace {

std::mutex g_refusalLock;
std::string g_refusal;

} // namespace

void noteRefusal(char const *reason)
{
    if (!reason)
        return;
    std::lock_guard<std::mutex> lock(g_refusalLock);
    try {
        g_refusal = reason;
    } catch (std::exception const &) {
        // Without memory the box falls back to the memory sentence.
        g_refusal.clear();
    }
}

std::string lastRefusal()
{
    std::lock_guard<std::mutex> lock(g_refusalLock);
    return g_refusal;
}

void clearRefusal()
{
    std::lock_guard<std::mutex> lock(g_refusalLock);
    g_refusal.clear();
}

char const *whyUnread(ReadResult result)
{
    switch (result) {
    case ReadResult::Missing: return Refusals::FileMissing;
    case ReadResult::NotAFile: return Refusals::NotAFile;
    case ReadResult::Denied: return Refusals::FileDenied;
    case ReadResult::Failed: return Refusals::FileUnreadable;
    case ReadResult::Ok:
    case ReadResult::TooLarge: break;
    }
    return nullptr;
}

void refuseImage(char const *reason)
{
    printConsole("%s\n", reason);
    noteRefusal(reason);
}

bool refuseState(std::string_view name, char const *why, std::string *reason, std::string_view detail)
{
    // The reason continues the line, so it starts in lower case.
    std::string_view const rest(why + 1);
    char const first = char(std::tolower(static_cast<unsigned char>(why[0])));
    if (detail.empty())
        printConsole("State file %.*s refused: %c%.*s.\n", int(name.size()), name.data(), first, int(rest.size()),
                     rest.data());
    else
        printConsole("State file %.*s refused: %c%.*s (%.*s).\n", int(name.size()), name.data(), first,
                     int(rest.size()), rest.data(), int(detail.size()), detail.data());
    if (reason)
        *reason = why;
    return false;
}

bool stateNotSaved(std::string_view name, char const *why, std::string *reason)
{
    // errno still says what the failed write met, for the module to tell.
    int const cause = errno;
    printConsole("State file %.*s not saved: %s.\n", int(name.size()), name.data(), why);
    errno = cause;
    if (reason)
        *reason = why;
    return false;
}

} // namespace Zorvan
