// The register set through which the engine and the EMS driver interface reach DOS and
// other software interrupts. A flat host has no segments: where DOS takes DS:DX or ES:DI
// (a file name, a transfer buffer, an interrupt handler) the set carries a host pointer.
#pragma once

#include <cstdint>

namespace offsweep {

struct Registers;

// A host function that stands where a real-mode interrupt handler would be.
using InterruptHandler = void (*)(Registers& regs);

// A real-mode far pointer value (segment:offset).
struct FarPointer {
  uint16_t Segment = 0;
  uint16_t Offset = 0;
};

inline bool IsNilPointer(FarPointer p) { return p.Segment == 0 && p.Offset == 0; }

struct Registers {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0;
  uint16_t Flags = 0;
  // Host address where DOS takes DS:DX (names, transfer buffers) or ES:DI.
  void* Pointer = nullptr;
  // Host handler passed to or returned by the set/get interrupt vector functions.
  InterruptHandler Handler = nullptr;
};

constexpr uint16_t CarryFlag = 0x0001;

// The segment value that stands for the program's data segment in DS and ES.
constexpr uint16_t ProgramDataSegment = 0x1000;

// Clears every register to zero and sets DS and ES to the program's data segment, as every
// caller does before it fills in a call.
inline void ClearRegisters(Registers& regs) {
  regs = Registers{};
  regs.DS = ProgramDataSegment;
  regs.ES = ProgramDataSegment;
}

// A register set cleared as ClearRegisters clears it, with `function` in AH.
inline Registers RegistersFor(uint8_t function) {
  Registers regs;
  regs.DS = ProgramDataSegment;
  regs.ES = ProgramDataSegment;
  regs.AX = static_cast<uint16_t>(function << 8);
  return regs;
}

inline uint8_t HighByte(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline uint8_t LowByte(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
inline void SetHighByte(uint16_t& word, uint8_t value) {
  word = static_cast<uint16_t>((word & 0x00FF) | (value << 8));
}
inline void SetLowByte(uint16_t& word, uint8_t value) {
  word = static_cast<uint16_t>((word & 0xFF00) | value);
}
inline bool CarrySet(const Registers& regs) { return (regs.Flags & CarryFlag) != 0; }

}  // namespace offsweep
