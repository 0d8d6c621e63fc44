// The public test programs run on the whole machine through the harness,
// read at the final branch to itself.
#include "modules/tavrin/testing/MachineHarness.h"
#include "modules/tavrin/testing/PublicPrograms.h"
#include "modules/tavrin/machine/Machine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Tavrin::Test {
namespace {

struct ProgramCase {
    const char *file;
    int resultRegister;
    uint32_t expected; // 0: every test passed; else the first failed test
    const char *why;   // why a failed test is pinned
};

void PrintTo(const ProgramCase &c, std::ostream *out) { *out << c.file; }

class PublicPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(PublicPrograms, ReportTheirResultAtTheFinalSpin)
{
    const ProgramCase &c = GetParam();
    const std::string path = PublicProgramPath(c.file);
    if (path.empty())
        GTEST_SKIP() << "test program " << c.file << " not found: set QUINTAR_TESTROMS";
    MachineHarness machine;
    ASSERT_TRUE(machine.Start(path));
    EXPECT_TRUE(machine.ApplyDeliberateDifferences(c.file)) << "image differs where a patch goes";
    ASSERT_TRUE(machine.RunUntilSpin(60)) << "no spin within 60 frames, pc=0x" << std::hex
                                          << MachineHarness::Cpu().r[15];
    RecordProperty("first_failed_test", int(MachineHarness::Cpu().r[c.resultRegister]));
    EXPECT_EQ(MachineHarness::Cpu().r[c.resultRegister], c.expected) << c.why;
}

// The test's name: the program's own, the folder and the extension left
// off (and the repeated folder of jsmolka_<folder>_<name>).
std::string ProgramName(const ::testing::TestParamInfo<ProgramCase> &info)
{
    std::string name = info.param.file;
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    return name.starts_with("jsmolka_") ? name.substr(name.rfind('_') + 1) : name;
}

INSTANTIATE_TEST_SUITE_P(
    Jsmolka, PublicPrograms,
    ::testing::Values(
        ProgramCase{"jsmolka_thumb_thumb.gba", 7, 0, ""},
        ProgramCase{"jsmolka_arm_arm.gba", 12, 0, ""},
        ProgramCase{"jsmolka_memory_memory.gba", 12, 0, ""},
        ProgramCase{"jsmolka_nes_nes.gba", 12, 0, ""},
        // The first check reads the constant the BIOS area returns after
        // start-up, which only the real BIOS leaves there.
        ProgramCase{"jsmolka_bios_bios.gba", 12, 1, "BIOS-read constant"}),
    ProgramName);

// The interrupt-flag and status-word programs.
INSTANTIATE_TEST_SUITE_P(
    Png183, PublicPrograms,
    ::testing::Values(
        // The last check wants an interrupt raised in the cycle before the
        // store that acknowledges it still taken after that store; here an
        // interrupt is taken between instructions, from the flags as they
        // then stand.
        ProgramCase{"png183/irq/IF.gba", 12, 11, "interrupt taken between instructions"},
        ProgramCase{"png183/irq/IF_Timer.gba", 12, 0, ""},
        // The timer's count read in the interrupt handler: it counts the
        // cycles of the interrupt entry and of the handler, which this
        // machine charges by its own simpler rules.
        ProgramCase{"png183/psr/psr.gba", 12, 250, "cycles of the interrupt entry"},
        // r13 in a mode number the CPU does not have: the console reads it
        // as 0 and ignores writes; here such a mode uses the undefined
        // mode's r13.
        ProgramCase{"png183/psr/psr2.gba", 12, 13, "r13 of an invalid mode"}),
    ProgramName);

} // namespace
} // namespace Tavrin::Test
