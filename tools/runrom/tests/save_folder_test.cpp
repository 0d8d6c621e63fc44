// What a careless or unlucky user hands the three consoles, run as the
// program runs a game (runrom on the real plug-ins: start, frames, shutdown)
// in a home of its own per case. The console's save folder is compared byte
// for byte (kinds, contents, links and modes) before and after: a save is
// never lost, and the user is told why whatever was refused was refused.
#include "tools/testsupport/TestGzip.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace RunRom::Test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

Bytes Pattern(size_t size, int key)
{
    Bytes bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 31 + key * 7 + (i >> 8));
    return bytes;
}

// A Master System cartridge that turns its RAM on and writes `value` to it.
Bytes Z80Writer(uint8_t value)
{
    Bytes rom(0x8000, '\0');
    const uint8_t code[] = {0xF3, 0x3E, 0x08, 0x32, 0xFC, 0xFF, 0x3E, value, 0x32, 0x00, 0x80, 0x76};
    rom.replace(0, sizeof code, reinterpret_cast<const char *>(code), sizeof code);
    return rom;
}

// A 6502 cartridge with battery RAM (mapper `mapper`) that writes `value` to
// $6000 and spins.
Bytes NesWriter(uint8_t value, uint8_t mapper = 0)
{
    Bytes image("NES\x1a\x01\x01", 6);
    image += char(0x02 | (mapper & 0x0F) << 4);
    image += char(mapper & 0xF0);
    image += Bytes(8, '\0');
    Bytes prg(0x4000, '\0');
    const uint8_t code[] = {0xA9, value, 0x8D, 0x00, 0x60, 0x4C, 0x05, 0xC0};
    prg.replace(0, sizeof code, reinterpret_cast<const char *>(code), sizeof code);
    for (int v = 0; v < 3; ++v) {
        prg[0x3FFA + 2 * v] = 0x00;
        prg[0x3FFB + 2 * v] = char(0xC0);
    }
    return image + prg + Bytes(0x2000, '\0');
}

// A handheld cartridge that says it has SRAM and writes `value` to its
// first byte, then spins.
Bytes ArmWriter(uint8_t value)
{
    Bytes rom(0x8000, '\0');
    auto word = [&](size_t at, uint32_t w) {
        for (int i = 0; i < 4; ++i)
            rom[at + i] = char(w >> (8 * i));
    };
    word(0x00, 0xEA00002E);             // b 0xC0
    word(0xC0, 0xE3A0040E);             // mov r0, #0x0E000000
    word(0xC4, 0xE3A01000 | value);     // mov r1, #value
    word(0xC8, 0xE5C01000);             // strb r1, [r0]
    word(0xCC, 0xEAFFFFFE);             // b .
    rom.replace(0x200, 9, "SRAM_V113");
    return rom;
}

// The handheld's battery file for SRAM whose first byte is `value`.
Bytes ArmSave(uint8_t value)
{
    Bytes file("SAV\x1a\x01", 5);
    file += char(1); // two bytes of SRAM
    file += Bytes(10, '\0');
    file += char(value);
    file += '\0';
    return GzipBytes(file);
}

// A zip archive of one stored member of `size` zero bytes.
Bytes ZipOf(const std::string &name, size_t size)
{
    // Stored members need their CRC: of zeros it is computed here.
    uLong crc = crc32(0, nullptr, 0);
    const Bytes zeros(1 << 16, '\0');
    for (size_t left = size; left > 0;) {
        const size_t n = std::min(left, zeros.size());
        crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.data()), uInt(n));
        left -= n;
    }
    auto u16 = [](uint32_t v) { return Bytes{char(v), char(v >> 8)}; };
    auto u32 = [](uint32_t v) { return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    Bytes local = "PK\x03\x04" + u16(10) + u16(0) + u16(0) + u16(0) + u16(0) + u32(uint32_t(crc)) +
                  u32(uint32_t(size)) + u32(uint32_t(size)) + u16(uint16_t(name.size())) + u16(0) + name;
    Bytes central = "PK\x01\x02" + u16(20) + u16(10) + u16(0) + u16(0) + u16(0) + u16(0) + u32(uint32_t(crc)) +
                    u32(uint32_t(size)) + u32(uint32_t(size)) + u16(uint16_t(name.size())) + u16(0) + u16(0) +
                    u16(0) + u16(0) + u32(0) + u32(0) + name;
    const size_t centralAt = local.size() + size;
    Bytes end = "PK\x05\x06" + u16(0) + u16(0) + u16(1) + u16(1) + u32(uint32_t(central.size())) +
                u32(uint32_t(centralAt)) + u16(0);
    return local + Bytes(size, '\0') + central + end;
}

struct Console {
    const char *folder;    // the console's save folder under the home
    const char *extension; // of its images
    Bytes (*writer)(uint8_t value);
    Bytes (*save)(uint8_t value); // a save of the writer's game holding value
};

Bytes Z80Save(uint8_t value) { return Bytes(1, char(value)) + Pattern(0x3FFF, value); }
Bytes NesSave(uint8_t value) { return Bytes(1, char(value)) + Pattern(0x1FFF, value); }
Bytes NesWriterDefault(uint8_t value) { return NesWriter(value); }

const Console kZ80{"Belcrest (SMS-GG)", ".sms", Z80Writer, Z80Save};
const Console kNes{"Cindrel (NES)", ".nes", NesWriterDefault, NesSave};
const Console kArm{"Tavrin (GameBoy Advance)", ".gba", ArmWriter, ArmSave};

// One entry of a folder as compared: what stands there and what it holds.
struct Entry {
    char kind; // f file, l link, p pipe, d folder
    Bytes content; // file bytes, or where a link points
    unsigned mode;
    bool operator==(const Entry &o) const { return kind == o.kind && content == o.content && mode == o.mode; }
};
using Folder = std::map<std::string, Entry>;

Bytes ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Folder Snapshot(const fs::path &folder)
{
    Folder entries;
    if (!fs::exists(folder))
        return entries;
    for (const auto &item : fs::directory_iterator(folder)) {
        struct stat st;
        if (lstat(item.path().c_str(), &st) != 0)
            continue;
        Entry e{'?', {}, unsigned(st.st_mode & 07777)};
        if (S_ISLNK(st.st_mode)) {
            e.kind = 'l';
            e.content = fs::read_symlink(item.path()).string();
        } else if (S_ISFIFO(st.st_mode)) {
            e.kind = 'p';
        } else if (S_ISDIR(st.st_mode)) {
            e.kind = 'd';
        } else {
            e.kind = 'f';
            e.content = ReadAll(item.path());
        }
        entries[item.path().filename().string()] = e;
    }
    return entries;
}

class SaveFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = fs::path(temp.path().toStdString());
    }

    struct Run {
        int status = -1; // -1: did not end in time
        double seconds = 0;
        std::string err;
    };

    // runrom over the real plug-ins with the home of the case.
    Run RunImage(const fs::path &home, const fs::path &image, int frames = 10)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", QString::fromStdString(home.string()));
        process.setProcessEnvironment(environment);
        const auto start = std::chrono::steady_clock::now();
        process.start(QString::fromStdString((BuildFolder() / "bin/runrom").string()),
                      {"--home", QString::fromStdString(home.string()), "--frames", QString::number(frames),
                       QString::fromStdString(image.string())});
        Run run;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.err = process.readAllStandardError().toStdString();
        return run;
    }

    QTemporaryDir temp;
    fs::path root;
};

void WriteFile(const fs::path &path, const Bytes &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Each case: a console, what the user left in its save folder and where the
// image lies, what runrom must end with, what the user must be told, and the
// folder the run must leave (from the one it found).
struct Case {
    const char *name;
    const Console *console;
    // Prepares the case's folders; returns the image to run.
    std::function<fs::path(const fs::path &images, const fs::path &saves)> prepare;
    int status;          // runrom's exit status (0 ran, 1 refused)
    const char *told;    // a piece of what the user is told; "" nothing asked
    // The folder after the run, from the folder before it.
    std::function<void(Folder &folder, const fs::path &saves)> expect;
};

Entry File(const Bytes &bytes, unsigned mode = 0644) { return Entry{'f', bytes, mode}; }

// A save written has its record beside it: which image wrote it.
void Recorded(Folder &folder, const fs::path &saves)
{
    folder["game.save.owner"] = File(ReadAll(saves / "game.save.owner"));
}

const Case kCases[] = {
    // A failed download under a game's name never starts as a game.
    {"1-byte Z80 image", &kZ80,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", Z80Save(0x11));
         WriteFile(images / "game.sms", Bytes(1, '\0'));
         return images / "game.sms";
     },
     1, "too small", [](Folder &, const fs::path &) {}},
    {"text Z80 image", &kZ80,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", Z80Save(0x11));
         WriteFile(images / "game.sms", "<html><body>404 Not Found</body></html>\n");
         return images / "game.sms";
     },
     1, "text, not a game image", [](Folder &, const fs::path &) {}},
    {"text 6502 image", &kNes,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", NesSave(0x11));
         WriteFile(images / "game.nes", "<!DOCTYPE html>\r\n<p>The download failed.</p>\r\n");
         return images / "game.nes";
     },
     1, "text, not a game image", [](Folder &, const fs::path &) {}},
    {"text handheld image", &kArm,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", ArmSave(0x11));
         WriteFile(images / "game.gba", Bytes(300, 'a') + "\n");
         return images / "game.gba";
     },
     1, "text, not a game image", [](Folder &, const fs::path &) {}},
    // A 6502 board without a row runs after its warning; the save it had is
    // kept as ".bak" before the game's replaces it.
    {"6502 mapper without a row", &kNes,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", NesSave(0x11));
         WriteFile(images / "game.nes", NesWriter(0x77, 28));
         return images / "game.nes";
     },
     0, "not supported",
     [](Folder &folder, const fs::path &saves) {
         folder["game.save.bak"] = folder["game.save"];
         folder["game.save"].content[0] = char(0x77);
         Recorded(folder, saves);
     }},
    // Two games of one file name share a save: the first's is kept. (A save
    // without a record of its image, as here, is used as any save is.)
    {"second Z80 game of the same name", &kZ80,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", Z80Save(0x11));
         WriteFile(images / "game.sms", Z80Writer(0x22));
         return images / "game.sms";
     },
     0, "",
     [](Folder &folder, const fs::path &saves) {
         folder["game.save.bak"] = folder["game.save"];
         folder["game.save"].content[0] = char(0x22);
         Recorded(folder, saves);
     }},
    {"second handheld game of the same name", &kArm,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", ArmSave(0x11));
         WriteFile(images / "game.gba", ArmWriter(0x22));
         return images / "game.gba";
     },
     0, "",
     [](Folder &folder, const fs::path &saves) {
         folder["game.save.bak"] = folder["game.save"];
         folder["game.save"] = File(ReadAll(saves / "game.save")); // checked to hold 0x22 below
         Recorded(folder, saves);
     }},
    // A pipe never holds the program, and stays as it is.
    {"pipe as the Z80 battery file", &kZ80,
     [](const fs::path &images, const fs::path &saves) {
         mkfifo((saves / "game.save").c_str(), 0644);
         WriteFile(images / "game.sms", Z80Writer(0x22));
         return images / "game.sms";
     },
     0, "is a named pipe", [](Folder &, const fs::path &) {}},
    {"pipe as the 6502 battery file", &kNes,
     [](const fs::path &images, const fs::path &saves) {
         mkfifo((saves / "game.save").c_str(), 0644);
         WriteFile(images / "game.nes", NesWriter(0x22));
         return images / "game.nes";
     },
     0, "is a named pipe", [](Folder &, const fs::path &) {}},
    {"pipe as the 6502 palette file", &kNes,
     [](const fs::path &images, const fs::path &) {
         mkfifo((images / "game.pal").c_str(), 0644);
         WriteFile(images / "game.nes", NesWriter(0x22));
         return images / "game.nes";
     },
     0, "",
     [](Folder &folder, const fs::path &saves) {
         folder["game.save"] = File(ReadAll(saves / "game.save"));
         Recorded(folder, saves);
     }},
    {"pipe as the handheld battery file", &kArm,
     [](const fs::path &images, const fs::path &saves) {
         mkfifo((saves / "game.save").c_str(), 0644);
         WriteFile(images / "game.gba", ArmWriter(0x22));
         return images / "game.gba";
     },
     0, "is a named pipe", [](Folder &, const fs::path &) {}},
    // A link is written where it points; one to nothing is left alone.
    {"Z80 battery file that is a link", &kZ80,
     [](const fs::path &images, const fs::path &saves) {
         fs::create_directories(saves / "elsewhere");
         WriteFile(saves / "elsewhere" / "real.save", Z80Save(0x11));
         fs::create_symlink("elsewhere/real.save", saves / "game.save");
         WriteFile(images / "game.sms", Z80Writer(0x22));
         return images / "game.sms";
     },
     0, "",
     [](Folder &folder, const fs::path &saves) {
         // The link stays; its target took the save (checked below), and
         // the save it held is kept beside the link.
         folder["game.save.bak"] = File(Z80Save(0x11));
         Recorded(folder, saves);
     }},
    {"6502 battery file that is a link to nothing", &kNes,
     [](const fs::path &images, const fs::path &saves) {
         fs::create_symlink("gone/real.save", saves / "game.save");
         WriteFile(images / "game.nes", NesWriter(0x22));
         return images / "game.nes";
     },
     0, "which does not exist", [](Folder &, const fs::path &) {}},
    // A file the user made read-only is never written over.
    {"read-only Z80 battery file", &kZ80,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", Z80Save(0x11));
         fs::permissions(saves / "game.save", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         WriteFile(images / "game.sms", Z80Writer(0x22));
         return images / "game.sms";
     },
     0, "is read-only", [](Folder &, const fs::path &) {}},
    {"read-only handheld battery file", &kArm,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", ArmSave(0x11));
         fs::permissions(saves / "game.save", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         WriteFile(images / "game.gba", ArmWriter(0x22));
         return images / "game.gba";
     },
     0, "is read-only", [](Folder &, const fs::path &) {}},
    // A file that is no save of this game is told of at the start and moved
    // aside when the game's save replaces it.
    {"6502 battery file of another size", &kNes,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "game.save", Pattern(100, 3));
         WriteFile(images / "game.nes", NesWriter(0x22));
         return images / "game.nes";
     },
     0, "moved aside as",
     [](Folder &folder, const fs::path &saves) {
         folder["game.save.damaged"] = folder["game.save"];
         folder["game.save"] = File(ReadAll(saves / "game.save"));
         Recorded(folder, saves);
     }},
    // An image larger than any of the console's is refused, not cut.
    {"6502 zip member past the largest image", &kNes,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "big.save", NesSave(0x11));
         WriteFile(images / "big.zip", ZipOf("big.nes", size_t(120) << 20));
         return images / "big.zip";
     },
     1, "larger than any game image", [](Folder &, const fs::path &) {}},
    {"Z80 zip member past the largest image", &kZ80,
     [](const fs::path &images, const fs::path &saves) {
         WriteFile(saves / "big.save", Z80Save(0x11));
         WriteFile(images / "big.zip", ZipOf("big.sms", size_t(5) << 20));
         return images / "big.zip";
     },
     1, "larger than any game image", [](Folder &, const fs::path &) {}},
};

// The names a save keeps beside the save's own: the game's own file
// "<game>.<crc>.save" (its save where the plain name could not take it)
// and "<game>.save.<crc>", a save of unknown writer kept by its content.
bool KeptCopy(const std::string &name)
{
    auto hex = [&](size_t at) {
        return name.size() >= at + 8 && std::all_of(name.begin() + long(at), name.begin() + long(at + 8),
                                                    [](char c) { return std::isxdigit(c); });
    };
    const size_t save = name.find(".save");
    if (save == std::string::npos)
        return false;
    if (name.size() == save + 5 + 9 && name[save + 5] == '.' && hex(save + 6))
        return true;
    return save >= 9 && name.size() == save + 5 && name[save - 9] == '.' && hex(save - 8);
}

TEST_F(SaveFolderTest, NoCaseCostsTheUserASave)
{
    ASSERT_TRUE(fs::exists(BuildFolder() / "bin/runrom"));
    int n = 0;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path home = root / std::to_string(n++);
        const fs::path images = home / "images", saves = home / "Documents/Saved Game Files" / c.console->folder;
        fs::create_directories(images);
        fs::create_directories(saves);
        const fs::path image = c.prepare(images, saves);
        Folder expected = Snapshot(saves);
        const Run run = RunImage(home, image);
        ASSERT_NE(run.status, -1) << "the program hung";
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_LT(run.seconds, 10.0);
        if (*c.told) {
            EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        }
        c.expect(expected, saves);
        // Only the run's own saves may be new; nothing else appears.
        Folder after = Snapshot(saves);
        after.erase("elsewhere");
        expected.erase("elsewhere");
        for (const auto &[name, entry] : expected)
            EXPECT_TRUE(after.count(name) && after[name] == entry) << name << " differs or is gone";
        for (const auto &[name, entry] : after)
            EXPECT_TRUE(expected.count(name) || KeptCopy(name)) << name << " appeared";
    }
}

// What the checks above leave open: the saves written hold the game's byte,
// and a link's target took the save.
TEST_F(SaveFolderTest, SavesWrittenHoldTheGamesBytes)
{
    const fs::path home = root / "writes", images = home / "images";
    const fs::path saves = home / "Documents/Saved Game Files" / kZ80.folder;
    fs::create_directories(images);
    fs::create_directories(saves / "elsewhere");
    WriteFile(saves / "elsewhere" / "real.save", Z80Save(0x11));
    fs::create_symlink("elsewhere/real.save", saves / "game.save");
    WriteFile(images / "game.sms", Z80Writer(0x22));
    ASSERT_EQ(RunImage(home, images / "game.sms").status, 0);
    EXPECT_TRUE(fs::is_symlink(saves / "game.save"));
    const Bytes saved = ReadAll(saves / "elsewhere" / "real.save");
    ASSERT_EQ(saved.size(), 0x4000u);
    EXPECT_EQ(uint8_t(saved[0]), 0x22);
}

// Games that count their sessions in their save: each start adds one to
// the first byte and writes the game's own mark to the second.
Bytes Z80Counter(uint8_t mark)
{
    Bytes rom(0x8000, '\0');
    const uint8_t code[] = {0xF3, 0x3E, 0x08, 0x32, 0xFC, 0xFF, 0x3A, 0x00, 0x80, 0x3C,
                            0x32, 0x00, 0x80, 0x3E, mark, 0x32, 0x01, 0x80, 0x76};
    rom.replace(0, sizeof code, reinterpret_cast<const char *>(code), sizeof code);
    return rom;
}

Bytes NesCounter(uint8_t mark)
{
    Bytes image = NesWriter(0);
    // LDA $6000; CLC; ADC #1; STA $6000; LDA #mark; STA $6001; JMP *
    const uint8_t code[] = {0xAD, 0x00, 0x60, 0x18, 0x69, 0x01, 0x8D, 0x00, 0x60,
                            0xA9, mark, 0x8D, 0x01, 0x60, 0x4C, 0x0E, 0xC0};
    image.replace(16, sizeof code, reinterpret_cast<const char *>(code), sizeof code);
    return image;
}

Bytes ArmCounter(uint8_t mark)
{
    Bytes rom = ArmWriter(0);
    auto word = [&](size_t at, uint32_t w) {
        for (int i = 0; i < 4; ++i)
            rom[at + i] = char(w >> (8 * i));
    };
    word(0xC4, 0xE5D01000);        // ldrb r1, [r0]
    word(0xC8, 0xE2811001);        // add r1, r1, #1
    word(0xCC, 0xE5C01000);        // strb r1, [r0]
    word(0xD0, 0xE3A01000 | mark); // mov r1, #mark
    word(0xD4, 0xE5C01001);        // strb r1, [r0, #1]
    word(0xD8, 0xEAFFFFFE);        // b .
    return rom;
}

Bytes Plain(const Bytes &file) { return file; }

Bytes Gunzipped(const Bytes &gz) { return GunzipBytes(gz); }

struct Counter {
    const Console *console;
    Bytes (*game)(uint8_t mark);
    Bytes (*ram)(const Bytes &file); // the save memory a battery file holds
    size_t at;                       // where in it the count and mark lie
    uint8_t first;                   // the count after the first session
};

// "<count>/<mark>" of each save in the folder, sorted; the game's own save
// ("game.save" or the name given) first.
std::string Saves(const fs::path &saves, const std::string &own, const Counter &c)
{
    auto read = [&](const fs::path &path) {
        const Bytes ram = c.ram(ReadAll(path));
        return ram.size() < c.at + 2
                   ? std::string("?")
                   : std::to_string(uint8_t(ram[c.at])) + "/" + std::to_string(uint8_t(ram[c.at + 1]));
    };
    std::vector<std::string> others;
    for (const auto &item : fs::directory_iterator(saves)) {
        const std::string name = item.path().filename().string();
        if (name != own && name.ends_with(".save"))
            others.push_back(read(item.path()));
        else if (name.ends_with(".tmp"))
            others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    std::string text = fs::exists(saves / own) ? read(saves / own) : "none";
    for (const std::string &other : others)
        text += " " + other;
    return text;
}

// Two images of one file name played in turn on each console, as runrom
// plays them: each goes on from its own save, the other's is kept under
// its image's name, and the user hears of each such keeping.
TEST_F(SaveFolderTest, TwoImagesOfOneNameEachGoOnFromTheirOwnSave)
{
    const Counter counters[] = {
        {&kZ80, Z80Counter, Plain, 0, 1}, {&kNes, NesCounter, Plain, 0, 1}, {&kArm, ArmCounter, Gunzipped, 16, 0}};
    for (const Counter &c : counters) {
        SCOPED_TRACE(c.console->folder);
        const fs::path home = root / c.console->extension,
                       saves = home / "Documents/Saved Game Files" / c.console->folder;
        const std::string game = std::string("game") + c.console->extension;
        for (const char *image : {"x", "y"}) {
            fs::create_directories(home / image);
            WriteFile(home / image / game, c.game(*image == 'x' ? 0xA1 : 0xB2));
        }
        auto count = [&](int n) { return std::to_string(c.first + n - 1); };
        const struct {
            const char *image;
            std::string after; // the plain save first, then the others
            bool told;
        } sessions[] = {
            {"x", count(1) + "/161", false},
            {"y", count(2) + "/178 " + count(1) + "/161", true},
            // An image's own file goes once its save is at the plain name
            // again, so each keeping is told.
            {"x", count(2) + "/161 " + count(2) + "/178", true},
            {"y", count(3) + "/178 " + count(2) + "/161", true},
        };
        int n = 0;
        for (const auto &s : sessions) {
            SCOPED_TRACE("session " + std::to_string(++n));
            const Run run = RunImage(home, home / s.image / game);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(Saves(saves, "game.save", c), s.after);
            EXPECT_EQ(run.err.find("held the save of another game file") != std::string::npos, s.told) << run.err;
        }
    }
}

// An image whose name is near or at the limit on one name saves, backs up
// and goes on saving in every session.
TEST_F(SaveFolderTest, ALongImageNameSavesInEverySession)
{
    const Counter c{&kZ80, Z80Counter, Plain, 0, 1};
    for (size_t length : {250, 255}) {
        SCOPED_TRACE(length);
        const fs::path home = root / ("long" + std::to_string(length));
        const fs::path saves = home / "Documents/Saved Game Files" / kZ80.folder;
        const std::string stem(length - 4, 'g');
        fs::create_directories(home / "images");
        WriteFile(home / "images" / (stem + ".sms"), Z80Counter(0xA1));
        for (int session = 1; session <= 3; ++session) {
            const Run run = RunImage(home, home / "images" / (stem + ".sms"));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            std::string own;
            for (const auto &item : fs::directory_iterator(saves)) {
                const std::string name = item.path().filename().string();
                EXPECT_LE(name.size(), 255u);
                if (name.ends_with(".save"))
                    own = name;
            }
            // The backup holds what the session started from.
            const std::string after = std::to_string(session) + "/161";
            EXPECT_EQ(Saves(saves, own, c), after);
            if (session > 1) {
                size_t backups = 0;
                for (const auto &item : fs::directory_iterator(saves))
                    if (item.path().filename().string().ends_with(".save.bak")) {
                        ++backups;
                        EXPECT_EQ(uint8_t(ReadAll(item.path())[0]), session - 1);
                    }
                EXPECT_EQ(backups, 1u);
            }
        }
    }
}

} // namespace
} // namespace RunRom::Test
