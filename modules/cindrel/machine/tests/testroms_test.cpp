// The public 6502-console test programs through the harness: the ones this
// machine passes, and the ones it is known to fail, each with its code and
// the reason pinned so that a change either way shows.
#include "modules/cindrel/machine/Machine.h"
#include "modules/cindrel/testing/ModuleStandIns.h"
#include "modules/cindrel/testing/Harness.h"
#include "tools/testsupport/TestRoms.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace Cindrel::Test {
namespace {

// Gives an empty string when no test-program folder is configured, and both suites use that as
// their signal to skip; otherwise it appends "/nes/" so a case path such as
// "apu_test/apu_test.nes" joins onto it directly.
std::string NesFolder()
{
    const std::string folder = QuintarTest::TestRomFolder();
    return folder.empty() ? folder : folder + "/nes/";
}

// Builds each parameterised test's name from its case, because gtest accepts only letters, digits
// and underscores in test names.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case> &info)
{
    // Every character that is not alphanumeric becomes an underscore, so "cpu_reset/registers.nes"
    // becomes "cpu_reset_registers_nes".
    std::string name = info.param.file;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    // Only case types with a pad field get this suffix. The three cpu_timing_test6 rows share one
    // file and differ only in pad, so pad 0x02 appends "_pad2", 0x01 appends "_pad1", and pad 0
    // appends nothing, which keeps the three names apart.
    if constexpr (requires { info.param.pad; })
        if (info.param.pad)
            name += "_pad" + std::to_string(info.param.pad);
    return name;
}

// Programs that report through $6000.
struct ProtocolCase {
    const char *file;
    // A nonzero code pins a known failure: the run must end with exactly that code, or never
    // finish when the pinned code is -1. A change in either direction then fails the test, and the
    // message shows the reason.
    int code; // 0 pass; else the pinned code, -1 for never finishing
    const char *reason;
};

class ProtocolProgram : public testing::TestWithParam<ProtocolCase> {
protected:
    // TearDown still runs after a failed ASSERT, so the machine is shut down after every case
    // before the next one starts.
    void TearDown() override { MachineShutdown(); }
};

TEST_P(ProtocolProgram, EndsWithItsCode)
{
    const std::string folder = NesFolder();
    if (folder.empty())
        GTEST_SKIP() << "public test programs not found (set QUINTAR_TESTROMS)";
    const ProtocolCase &c = GetParam();
    const ProtocolResult r = RunProtocol(folder + c.file, 1500);
    // A result that is not valid stops the test here, before its code and text are compared.
    ASSERT_TRUE(r.valid) << c.file;
    // A run that does not finish counts as -1, so it matches only a row pinned at -1. The
    // program's own text and the pinned reason go into the failure message.
    EXPECT_EQ(r.finished ? r.code : -1, c.code) << c.file << ": " << r.text << "\nPinned reason: " << c.reason;
}

// The file paths are relative to NesFolder. A row with code 0 has an empty reason; every nonzero
// row carries one.
const ProtocolCase ProtocolCases[] = {
    {"instr_test-v5/rom_singles/01-basics.nes", 0, ""},
    {"instr_test-v5/rom_singles/02-implied.nes", 0, ""},
    {"instr_test-v5/rom_singles/03-immediate.nes", 0, ""},
    {"instr_test-v5/rom_singles/04-zero_page.nes", 0, ""},
    {"instr_test-v5/rom_singles/05-zp_xy.nes", 0, ""},
    {"instr_test-v5/rom_singles/06-absolute.nes", 0, ""},
    {"instr_test-v5/rom_singles/07-abs_xy.nes", 0, ""},
    {"instr_test-v5/rom_singles/08-ind_x.nes", 0, ""},
    {"instr_test-v5/rom_singles/09-ind_y.nes", 0, ""},
    {"instr_test-v5/rom_singles/10-branches.nes", 0, ""},
    {"instr_test-v5/rom_singles/11-stack.nes", 0, ""},
    {"instr_test-v5/rom_singles/12-jmp_jsr.nes", 0, ""},
    {"instr_test-v5/rom_singles/13-rts.nes", 0, ""},
    {"instr_test-v5/rom_singles/14-rti.nes", 0, ""},
    {"instr_test-v5/rom_singles/15-brk.nes", 0, ""},
    {"instr_test-v5/rom_singles/16-special.nes", 0, ""},
    {"nes_instr_test/rom_singles/01-implied.nes", 0, ""},
    {"nes_instr_test/rom_singles/02-immediate.nes", 0, ""},
    {"nes_instr_test/rom_singles/03-zero_page.nes", 0, ""},
    {"nes_instr_test/rom_singles/04-zp_xy.nes", 0, ""},
    {"nes_instr_test/rom_singles/05-absolute.nes", 0, ""},
    {"nes_instr_test/rom_singles/06-abs_xy.nes", 0, ""},
    {"nes_instr_test/rom_singles/07-ind_x.nes", 0, ""},
    {"nes_instr_test/rom_singles/08-ind_y.nes", 0, ""},
    {"nes_instr_test/rom_singles/09-branches.nes", 0, ""},
    {"nes_instr_test/rom_singles/10-stack.nes", 0, ""},
    {"nes_instr_test/rom_singles/11-special.nes", 0, ""},
    {"instr_misc/rom_singles/01-abs_x_wrap.nes", 0, ""},
    {"instr_misc/rom_singles/02-branch_wrap.nes", 0, ""},
    {"instr_misc/rom_singles/03-dummy_reads.nes", 0, ""},
    {"instr_misc/rom_singles/04-dummy_reads_apu.nes", 0, ""},
    {"cpu_interrupts_v2/rom_singles/1-cli_latency.nes", 0, ""},
    {"cpu_exec_space/test_cpu_exec_space_apu.nes", 0, ""},
    {"cpu_reset/ram_after_reset.nes", 0, ""},
    {"cpu_reset/registers.nes", 2, "reset sets A, X, Y, P and S as at power-on instead of keeping them"},
    // The sound unit at power-on and reset.
    {"apu_reset/4015_cleared.nes", 0, ""},
    {"apu_reset/4017_timing.nes", 0, ""},
    {"apu_reset/4017_written.nes", 0, ""},
    {"apu_reset/irq_flag_cleared.nes", 0, ""},
    {"apu_reset/len_ctrs_enabled.nes", 0, ""},
    {"apu_reset/works_immediately.nes", 0, ""},
    {"apu_test/rom_singles/1-len_ctr.nes", 0, ""},
    {"apu_test/rom_singles/2-len_table.nes", 0, ""},
    {"apu_test/rom_singles/3-irq_flag.nes", 0, ""},
    {"apu_test/rom_singles/4-jitter.nes", 0, ""},
    {"apu_test/rom_singles/5-len_timing.nes", 0, ""},
    {"apu_test/rom_singles/6-irq_flag_timing.nes", 0, ""},
    {"apu_test/rom_singles/7-dmc_basics.nes", 0, ""},
    {"apu_test/rom_singles/8-dmc_rates.nes", 0, ""},
    {"apu_test/apu_test.nes", 0, ""},
    // Timed by the sound unit's length counter.
    {"instr_timing/rom_singles/1-instr_timing.nes", 0, ""},
    {"instr_timing/rom_singles/2-branch_timing.nes", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Nes, ProtocolProgram, testing::ValuesIn(ProtocolCases), CaseName<ProtocolCase>);

// Older programs: a result byte in zero page and a line on the screen.
struct ZeroPageCase {
    const char *file;
    uint16_t address;
    // Unlike the protocol suite, 1 means pass here. A row with 0, like the cpu_timing_test6 rows,
    // expects the byte to read 0 and relies on the screen check instead.
    int code; // 1 pass; else the pinned failure
    const char *screen; // a line the screen shows at the end
    const char *reason;
    // A bit mask of buttons. The cpu_timing_test6 rows use 0x02 and 0x01 to choose the program's
    // modes, as the comment above those rows describes.
    uint8_t pad = 0; // buttons held from power-on
};

class ZeroPageProgram : public testing::TestWithParam<ZeroPageCase> {
protected:
    void TearDown() override { MachineShutdown(); }
};

TEST_P(ZeroPageProgram, EndsWithItsCode)
{
    const std::string folder = NesFolder();
    if (folder.empty())
        GTEST_SKIP() << "public test programs not found (set QUINTAR_TESTROMS)";
    const ZeroPageCase &c = GetParam();
    ResetStandIns();
    StandIns.pad = c.pad;
    // The result byte is read from the case's zero-page address, which is $F0 for the 2005
    // picture-processor programs and $F8 for the others.
    EXPECT_EQ(RunZeroPageResult(folder + c.file, 1100, c.address), c.code) << c.file << "\nPinned reason: " << c.reason;
    ResetStandIns();
    const std::string screen = ScreenText();
    // A substring search, so the pinned text may sit anywhere on the screen and may span lines, as
    // "OFFICIAL INSTRUCTIONS ONLY\n  PASSED" does.
    EXPECT_NE(screen.find(c.screen), std::string::npos) << c.file << " shows:\n" << screen;
}

// Several rows share this reason, so one timing cause is worded the same in every one of their
// messages.
constexpr const char *LineTiming = "the picture processor is timed per line, not per dot";

// Rows that expect failure pin both the byte and the screen text. For example, vbl_clear_time must
// leave 3 at $F0 and show "$03".
const ZeroPageCase ZeroPageCases[] = {
    // The 2005 picture-processor programs keep their result at $F0.
    {"blargg_ppu_tests_2005.09.15b/palette_ram.nes", 0xF0, 1, "$01", ""},
    {"blargg_ppu_tests_2005.09.15b/sprite_ram.nes", 0xF0, 1, "$01", ""},
    {"blargg_ppu_tests_2005.09.15b/vram_access.nes", 0xF0, 1, "$01", ""},
    {"blargg_ppu_tests_2005.09.15b/vbl_clear_time.nes", 0xF0, 3, "$03", LineTiming},
    {"blargg_ppu_tests_2005.09.15b/power_up_palette.nes", 0xF0, 2, "$02", "palette RAM starts cleared, not with one console's power-up values"},
    {"vbl_nmi_timing/1.frame_basics.nes", 0xF8, 4, "FAILED", LineTiming},
    {"vbl_nmi_timing/2.vbl_timing.nes", 0xF8, 2, "FAILED #2", LineTiming},
    {"vbl_nmi_timing/3.even_odd_frames.nes", 0xF8, 2, "FAILED #2", "no odd frames"},
    {"vbl_nmi_timing/4.vbl_clear_timing.nes", 0xF8, 5, "FAILED #5", LineTiming},
    {"vbl_nmi_timing/5.nmi_suppression.nes", 0xF8, 2, "FAILED #2", LineTiming},
    {"vbl_nmi_timing/6.nmi_disable.nes", 0xF8, 3, "FAILED #3", LineTiming},
    {"vbl_nmi_timing/7.nmi_timing.nes", 0xF8, 2, "FAILED #2", LineTiming},
    {"branch_timing_tests/1.Branch_Basics.nes", 0xF8, 1, "PASSED", ""},
    {"branch_timing_tests/2.Backward_Branch.nes", 0xF8, 1, "PASSED", ""},
    {"branch_timing_tests/3.Forward_Branch.nes", 0xF8, 1, "PASSED", ""},
    // No result byte: the screen says it. Official instructions only with
    // no button held at power-on, every opcode but the halts with B, the
    // official ones and the NOPs with A.
    {"cpu_timing_test6/cpu_timing_test.nes", 0xF8, 0, "OFFICIAL INSTRUCTIONS ONLY\n  PASSED", ""},
    {"cpu_timing_test6/cpu_timing_test.nes", 0xF8, 0, "OFFICIAL + UNDOCUMENTED\n  PASSED", "", 0x02},
    {"cpu_timing_test6/cpu_timing_test.nes", 0xF8, 0, "OFFICIAL + NOP\n  PASSED", "", 0x01},
};

// Both suites use the "Nes" prefix and CaseName, so each test name includes its file path.
INSTANTIATE_TEST_SUITE_P(Nes, ZeroPageProgram, testing::ValuesIn(ZeroPageCases), CaseName<ZeroPageCase>);

} // namespace
} // namespace Cindrel::Test
