// The file functions of the emulated DOS, one per interrupt 21h function, called by the
// dispatcher once the armed fault (if any) has had its say. Each sets carry and AX = DOS
// error code on failure, clears carry and leaves its results in the registers on success.
#pragma once

#include <cstdint>

#include "platform/machine/registers.h"

namespace offsweep {

void SucceedDosCall(Registers& regs);
void FailDosCall(Registers& regs, uint16_t code);

void DosCreateFile(Registers& regs);   // 3Ch
void DosOpenFile(Registers& regs);     // 3Dh
void DosCloseHandle(Registers& regs);  // 3Eh
// 3Fh and 40h: `limit` caps the bytes moved (a short-count fault), else 0xFFFF.
void DosReadHandle(Registers& regs, uint16_t limit);
void DosWriteHandle(Registers& regs, uint16_t limit);
void DosDeleteFile(Registers& regs);       // 41h
void DosSeekHandle(Registers& regs);       // 42h
void DosGetAttributes(Registers& regs);    // 43h
void DosDuplicateHandle(Registers& regs);  // 45h
void DosCommitHandle(Registers& regs);     // 68h

}  // namespace offsweep
