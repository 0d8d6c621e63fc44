// The consoles' one image reader on any file: plain, gzip or a zip archive,
// under the rule of a console that reads gzip and knows the other consoles'
// images or of one that does neither, with any member chosen by the engine.
// A refused file hands on nothing; an accepted one is within the rule's
// sizes, no text and no archive; nothing is ever written.
#include "modules/common/ImageReader.h"
#include "modules/common/GzipImage.h"
#include "tools/fuzz/FuzzSupport.h"

#include <cstring>

namespace {

constexpr const char *Extensions[] = {".img", ".gz"};
constexpr ConsoleFiles::ConsoleMark Foreign[] = {ConsoleFiles::NesHeaderMark, ConsoleFiles::SegaHeaderMark};
// Small limits, so that bombs and lying sizes are reached in a few bytes.
constexpr ConsoleFiles::ImageRule GzipRule{Extensions, 0x20000, 16, true, Foreign};
constexpr ConsoleFiles::ImageRule PlainRule{Extensions, 0x20000, 16, false, {}};

size_t EntriesOf(const std::filesystem::path &folder)
{
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    const uint8_t choice = in.u8();
    const std::string chosen = in.bytes(in.u8());
    const ConsoleFiles::ImageRule &rule = (choice & 1) ? GzipRule : PlainRule;
    const std::filesystem::path folder = Fuzz::PrivateFolder() / "reader";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / ((choice & 2) ? "game.zip" : "game.img");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(in.rest()), std::streamsize(in.left()));

    ConsoleFiles::ImageBytes out;
    const ConsoleFiles::ImageRefusal refused = ConsoleFiles::ReadImage(file.string(), chosen, rule, out);
    FUZZ_CHECK(EntriesOf(folder) == 1);
    if (refused) {
        FUZZ_CHECK(refused.word && out.size() == 0);
        return 0;
    }
    FUZZ_CHECK(out.size() >= rule.smallest && out.size() <= rule.largest);
    FUZZ_CHECK(ConsoleFiles::WhyNotAnImage(out.bytes(), rule.smallest) == nullptr);
    if (&rule == &GzipRule) {
        FUZZ_CHECK(!ConsoleFiles::IsGzip(out.data(), out.size()));
        for (const ConsoleFiles::ConsoleMark &mark : Foreign)
            FUZZ_CHECK(!ConsoleFiles::CarriesMark(out.bytes(), mark));
    }
    return 0;
}
