// Interrupt 21h calls as a program makes them, for the tests of the emulated DOS: each builds a
// cleared register set, calls the emulated DOS and hands back carry and AX (DX:AX for a seek).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/registers.h"

struct DosAnswer {
  bool Failed = false;  // carry set
  uint32_t Value = 0;   // AX (DX:AX for a seek, CX for attributes); the error code on failure
};

DosAnswer DosCall(offsweep::Registers& regs);
DosAnswer DosCreate(const std::string& name, uint16_t attributes = 0);
DosAnswer DosOpen(const std::string& name, uint8_t accessMode);
DosAnswer DosClose(uint16_t handle);
DosAnswer DosRead(uint16_t handle, void* buffer, uint16_t count);
DosAnswer DosWrite(uint16_t handle, const void* buffer, uint16_t count);
DosAnswer DosWriteText(uint16_t handle, const std::string& text);
DosAnswer DosSeek(uint16_t handle, uint8_t method, int32_t offset);
DosAnswer DosDelete(const std::string& name);
DosAnswer DosAttributes(const std::string& name);
DosAnswer DosDuplicate(uint16_t handle);
DosAnswer DosCommit(uint16_t handle);

// Reads `count` bytes from the kept position and returns what came back as text.
std::string DosReadText(uint16_t handle, uint16_t count);

// The critical-error chain as a program builds it on interrupt 24h: a last handler (the run
// time's) answering `answer` (3 fail, 1 retry, 0 ignore) and, installed after it, a hook that
// notes what it sees and passes every error on to the handler it found.
struct CriticalErrorsSeen {
  int Calls = 0;
  uint16_t DI = 0;
  uint16_t AX = 0;
};
void InstallCriticalChain(uint8_t answer);
const CriticalErrorsSeen& CriticalChainSeen();
void ForgetCriticalErrorsSeen();

// Host file contents as text, for checks.
std::string HostText(const std::string& path);
void WriteHostText(const std::string& path, const std::string& text);
