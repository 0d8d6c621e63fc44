// The three console plug-ins side by side, as the engine runs them: the
// fixture installs the built plug-ins beside a sandboxed program and loads
// them, and each comes with a small image of its own.
#pragma once

#include "engine/tests/EngineSandbox.h"

#include <array>
#include <iterator>

namespace ConsoleGlue::Test {

using namespace ZorvanEngine::Test;

inline std::string Contents(fs::path const &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Plugin {
    char const *library;
    char const *extension;
    // A small image that starts; another game differs in one byte.
    std::string (*game)(bool another);
    bool gzipStates; // the handheld's state files are gzip streams
};

// In the engine's order (by name): the Z80 consoles, the 6502, the handheld.
inline std::array<Plugin, 3> const kPlugins = {{
    // Four pages, so that the banks a state from before the cartridge mark
    // selects lie in the image.
    {"libBelcrest.so", ".sms",
     [](bool another) {
         std::string image(0x10000, '\0');
         image[0x100] = another ? 1 : 0;
         return image;
     },
     false},
    {"libCindrel.so", ".nes",
     [](bool another) {
         std::string image = std::string("NES\x1A\x01\x01", 6) + std::string(10, '\0') + std::string(0x6000, '\0');
         image[16 + 0x100] = another ? 1 : 0;
         return image;
     },
     false},
    {"libTavrin.so", ".gba",
     [](bool another) {
         std::string image(0x400, '\0');
         image[0x300] = another ? 1 : 0;
         return image;
     },
     true},
}};

class ConsolePluginsTest : public Sandbox {
protected:
    void SetUp() override
    {
        Sandbox::SetUp();
        fs::path const built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/ZorvanModules";
        for (Plugin const &plugin : kPlugins) {
            ASSERT_TRUE(fs::exists(built / plugin.library)) << "build the console plug-ins";
            fs::create_directories(programFolder / "ZorvanModules");
            fs::copy_file(built / plugin.library, programFolder / "ZorvanModules" / plugin.library);
        }
        MakeEngine().LoadModules();
        ASSERT_EQ(engine->GetModuleCount(), 3) << Console();
        engine->GetSettings().Set(L"Sound", false, false);
        messages.clear();
    }
};

} // namespace ConsoleGlue::Test
