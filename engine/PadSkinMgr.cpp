/*
 * Keeps the list of pad skins: the built-in one first, then one for each ".txt" skin file in the
 * skins folder, in name order. ReadSkinFile parses a file line by line into a new PadSkin, or
 * gives null when the header is wrong or the bitmap path would leave the folder. The manager owns
 * every skin in m_skins and deletes them in ReleaseSkins. GetSkin finds a skin by name prefix, and
 * SetActiveSkin makes sure only the active skin holds its image loaded.
 */
#include "engine/PadSkinMgr.h"

#include "common/zorvan/Console.h"
#include "common/zorvan/ZipArchive.h"
#include "engine/PadSkin.h"
#include "platform/ondrel/PixelFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace ZorvanEngine {

namespace {

// Longest line a skin file may hold; the rest of a longer line is ignored.
constexpr size_t kMaxLineLength = 256;

// One hit-map entry: a colour in RGB565 and the control bits that colour stands for.
struct DefaultColor {
    uint16_t rgb565;
    uint16_t mask;
};

// The hit-map colours of the built-in skin's bitmap.
constexpr DefaultColor kDefaultColors[] = {
    {0x9CF3, 0x0800}, {0x101F, 0x0400}, {0xF800, 0x0200}, {0xF81F, 0x0100},
    {0x07E4, 0x0A00}, {0x07FF, 0x0900}, {0xFFA0, 0x0600}, {0x0B80, 0x0500},
    {0x0020, 0x8000}, {0xFD69, 0x0080}, {0x036E, 0x4000}, {0x51A3, 0x0040},
    {0x004E, 0x0020}, {0x7000, 0x0010}, {0x680E, 0x1000}, {0x6B80, 0x2000},
};

bool StartsWithNoCase(std::string const &text, char const *prefix)
{
    size_t const n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned char keeps bytes above 127 valid input to tolower.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Reads one line without its line end (LF or CR LF), cut to the longest
// length a skin line may have. A NUL ends the line: every name built from
// it is used as a C string, so a bitmap "..\0x" must be checked as "..".
bool ReadLine(std::istream &in, std::string &line)
{
    if (!std::getline(in, line))
        return false;
    if (size_t const nul = line.find('\0'); nul != std::string::npos)
        line.resize(nul);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The length cap comes after the CR is removed, so a CR never counts toward the limit.
    if (line.size() > kMaxLineLength)
        line.resize(kMaxLineLength);
    return true;
}

Zorvan::String Value(std::string const &line, size_t keyLength)
{
    // Callers pass the length of a key the line is known to start with, so keyLength never goes
    // past the line's size.
    return Zorvan::String(line.c_str() + keyLength, static_cast<int>(line.size() - keyLength));
}

} // namespace

PadSkinMgr::~PadSkinMgr()
{
    ReleaseSkins();
}

PadSkin *PadSkinMgr::NewDefaultSkin()
{
    auto *skin = new PadSkin;
    skin->SetName(L"Quintar Default");
    skin->SetAuthor(L"Quintar");
    skin->SetType(L"All");
    skin->SetResource(kDefaultSkinResource);
    for (DefaultColor const &entry : kDefaultColors) {
        // Widened from RGB565; AddColor's conversion gives them back unchanged.
        skin->AddColor(Ondrel::Rgb565To888(entry.rgb565), entry.mask);
    }
    return skin;
}

PadSkin *PadSkinMgr::ReadSkinFile(Zorvan::String const &filePath, Zorvan::String const &skinsFolder)
{
    // Binary mode keeps each CR, and ReadLine removes it itself.
    std::ifstream in(std::filesystem::path(static_cast<char const *>(filePath)), std::ios::binary);
    std::string line;
    if (!in || !ReadLine(in, line))
        return nullptr;
    // The header match ignores case; the keys below are matched with case, apart from "0x".
    if (!StartsWithNoCase(line, "Quintar.Skin.1") && !StartsWithNoCase(line, "Ferrowin.Skin.1"))
        return nullptr;

    auto *skin = new PadSkin;
    // Comments and lines with no known key are skipped.
    while (ReadLine(in, line)) {
        if (line.starts_with("//"))
            continue;
        if (line.starts_with("Bitmap=")) {
            // The bitmap must be a file inside the Skins folder.
            if (!Zorvan::ArchiveNameStaysInside(std::string_view(line).substr(7))) {
                Zorvan::printConsole("\nSkin %s refused: its bitmap \"%s\" is not a file inside the Skins folder\n",
                                     static_cast<char const *>(filePath), line.c_str() + 7);
                // One outside bitmap rejects the whole file, so the partly built skin is freed.
                delete skin;
                return nullptr;
            }
            skin->SetBitmap(skinsFolder + L"/" + Value(line, 7));
        } else if (line.starts_with("Name=")) {
            skin->SetName(Value(line, 5));
            Zorvan::printConsole("\nLoading Skin: %s\n", line.c_str() + 5);
        } else if (line.starts_with("Type=")) {
            skin->SetType(Value(line, 5));
        } else if (line.starts_with("Author=")) {
            skin->SetAuthor(Value(line, 7));
        } else if (line.starts_with("Landscape=")) {
            // Only a '1' right after '=' turns landscape on: "Landscape=" is off, "Landscape=10"
            // is on.
            skin->SetLandscape(line.size() > 10 && line[10] == '1');
        } else if (StartsWithNoCase(line, "0x")) {
            // "0xRRGGBB", one separator, then the control words.
            std::string const colour = line.substr(0, 8);
            // A line of 8 or 9 characters has no controls.
            std::string const controls = line.size() > 9 ? line.substr(9) : std::string();
            Zorvan::String const colourText(colour.c_str());
            Zorvan::String const controlText(controls.c_str());
            skin->AddColor(colourText, controlText);
            Zorvan::printConsole("Color: %s  Color565: %04x  Control: %s\n", colour.c_str(),
                                 unsigned(skin->GetColor(skin->GetColorCount() - 1)), controls.c_str());
        }
    }
    return skin;
}

bool PadSkinMgr::LoadSkins(Zorvan::String const &skinsFolder)
{
    // The built-in skin comes first, so it is the front() that SetActiveSkin falls back to and the
    // first one GetSkin tests.
    m_skins.push_back(NewDefaultSkin());

    namespace fs = std::filesystem;
    fs::path const folder(static_cast<char const *>(skinsFolder));
    std::error_code error;
    // A failure here is not checked; the iterator's error then ends the listing, leaving only the
    // built-in skin.
    fs::create_directories(folder, error);

    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string const name = it->path().filename().string();
        // The ".txt" suffix match ignores case, so "A.TXT" counts.
        if (name.size() >= 4 && StartsWithNoCase(name.substr(name.size() - 4), ".txt"))
            files.push_back(it->path());
    }
    // Directory order is arbitrary on Linux: list skins in name order.
    std::sort(files.begin(), files.end());
    for (fs::path const &file : files) {
        // Files that fail to parse are left out without stopping the rest.
        if (PadSkin *skin = ReadSkinFile(Zorvan::String(file.c_str()), skinsFolder))
            m_skins.push_back(skin);
    }
    Zorvan::printConsole("\n");
    return true;
}

void PadSkinMgr::ReleaseSkins()
{
    // Cleared first, so the manager keeps no pointer to a deleted skin.
    m_activeSkin = nullptr;
    for (PadSkin *skin : m_skins)
        delete skin;
    m_skins.clear();
}

PadSkin *PadSkinMgr::GetSkin(wchar_t const *name) const
{
    Zorvan::String const prefix(name);
    int const n = prefix.GetLength();
    for (PadSkin *skin : m_skins) {
        // The first skin whose name starts with the given text, ignoring case, wins; an empty name
        // matches the built-in skin.
        if (skin->GetName().Left(n).CompareNoCase(prefix) == 0 && skin->GetName().GetLength() >= n)
            return skin;
    }
    return nullptr;
}

void PadSkinMgr::SetActiveSkin(PadSkin *skin)
{
    if (!skin)
        skin = m_skins.empty() ? nullptr : m_skins.front();
    // Choosing the active skin again does not reload its image.
    if (skin == m_activeSkin)
        return;
    // The old image is released before the new one loads, so only one skin holds an image at a
    // time.
    if (m_activeSkin)
        m_activeSkin->ReleaseImage();
    m_activeSkin = skin;
    if (m_activeSkin)
        m_activeSkin->LoadImageW();
}

} // namespace ZorvanEngine
