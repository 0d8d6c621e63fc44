/*
 * Gives the 6502 core a flat 64 KB RAM and the memory and line hooks it calls, so CPU tests can
 * run single instructions and watch each access. ResetMachine must run before each test: it zeroes
 * RAM, points the eight 8 KB fetch pages at it and drops every test hook. Reads ask OnRead first
 * and fall back to RAM on a negative result; writes land in RAM before OnWrite sees them.
 */
#include "modules/cindrel/testing/TestMachine.h"

#include <cstring>

namespace Cindrel {

uint8_t *FetchMap[8];
bool FrameDone;
uint8_t IrqSources;

namespace Test {

uint8_t Ram[0x10000];
std::vector<Access> Accesses;
bool LogAccesses;
int HookCalls;
std::function<int(Cpu6502State &)> OnLineHook;
int HookCode;
std::function<void(uint16_t, uint8_t)> OnWrite;
std::function<int(uint16_t)> OnRead;

void ResetMachine()
{
    std::memset(Ram, 0, sizeof Ram);
    for (int i = 0; i < 8; ++i)
        FetchMap[i] = Ram + i * 0x2000;
    Accesses.clear();
    LogAccesses = false;
    HookCalls = 0;
    OnLineHook = nullptr;
    HookCode = IntNone;
    OnWrite = nullptr;
    OnRead = nullptr;
    FrameDone = false;
    IrqSources = 0;
}

void Poke(uint16_t address, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        Ram[address++] = b;
}

Cpu6502State MakeCpu(uint16_t pc, uint8_t p, uint8_t s)
{
    Cpu6502State cpu;
    cpu.PC = pc;
    cpu.P = p;
    cpu.S = s;
    cpu.linePeriod = 0;
    cpu.cyclesLeft = 1;
    return cpu;
}

// With one cycle left, the count spent is 1 minus what remains: a run that leaves cyclesLeft at -2
// returns 3.
int Step(Cpu6502State &cpu)
{
    cpu.linePeriod = 0;
    cpu.cyclesLeft = 1;
    Cpu6502RunFrame(cpu);
    return 1 - cpu.cyclesLeft;
}

} // namespace Test

uint8_t ReadMemory(uint16_t address)
{
    // A negative answer means no device claimed the address, so RAM supplies the byte.
    const int device = Test::OnRead ? Test::OnRead(address) : -1;
    uint8_t v = device >= 0 ? uint8_t(device) : Test::Ram[address];
    if (Test::LogAccesses)
        Test::Accesses.push_back({address, v, false});
    return v;
}

void WriteMemory(uint16_t address, uint8_t value)
{
    Test::Ram[address] = value;
    if (Test::LogAccesses)
        Test::Accesses.push_back({address, value, true});
    if (Test::OnWrite)
        Test::OnWrite(address, value);
}

int LineHook(Cpu6502State &cpu)
{
    ++Test::HookCalls;
    if (Test::OnLineHook)
        return Test::OnLineHook(cpu);
    // Without a test hook each call ends the frame and returns HookCode, which ResetMachine sets
    // to IntNone.
    FrameDone = true;
    return Test::HookCode;
}

} // namespace Cindrel
