/*
 * Turns each DOS function into a register set, runs it through the emulated DOS and reduces the
 * registers to a failed flag and one value. Calls that take only a name or only a handle share two
 * small builders; those that need more registers, or answer elsewhere than in AX, fill or read the
 * set themselves. The critical-error half keeps its state in file-wide variables, so counts run on
 * until they are forgotten or a chain is installed anew.
 */
#include "tests/dos/dos_calls.h"

#include <fstream>
#include <iterator>

#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"

using namespace offsweep;

DosAnswer DosCall(Registers& regs) {
  EmulatedDosCall(regs);
  return DosAnswer{CarrySet(regs), regs.AX};
}

namespace {

Registers Prepared(uint16_t ax) {
  Registers regs;
  ClearRegisters(regs);
  regs.AX = ax;
  return regs;
}

DosAnswer NameCall(uint16_t ax, const std::string& name, uint16_t cx = 0) {
  Registers regs = Prepared(ax);
  regs.CX = cx;
  // The register set borrows the string's own buffer, so the name has to outlive the call.
  regs.Pointer = const_cast<char*>(name.c_str());
  return DosCall(regs);
}

DosAnswer HandleCall(uint16_t ax, uint16_t handle) {
  Registers regs = Prepared(ax);
  regs.BX = handle;
  return DosCall(regs);
}

}  // namespace

DosAnswer DosCreate(const std::string& name, uint16_t attributes) {
  return NameCall(0x3C00, name, attributes);
}
DosAnswer DosOpen(const std::string& name, uint8_t accessMode) {
  // The function number fills the high byte and the access mode the low one: mode 2 gives AX =
  // 0x3D02.
  return NameCall(static_cast<uint16_t>(0x3D00 | accessMode), name);
}
DosAnswer DosClose(uint16_t handle) { return HandleCall(0x3E00, handle); }
DosAnswer DosDelete(const std::string& name) { return NameCall(0x4100, name); }
DosAnswer DosDuplicate(uint16_t handle) { return HandleCall(0x4500, handle); }
DosAnswer DosCommit(uint16_t handle) { return HandleCall(0x6800, handle); }

DosAnswer DosAttributes(const std::string& name) {
  Registers regs = Prepared(0x4300);
  regs.Pointer = const_cast<char*>(name.c_str());
  EmulatedDosCall(regs);
  // On success the attributes come back in CX, while a failure leaves its error code in AX.
  return DosAnswer{CarrySet(regs), CarrySet(regs) ? regs.AX : regs.CX};
}

DosAnswer DosRead(uint16_t handle, void* buffer, uint16_t count) {
  Registers regs = Prepared(0x3F00);
  regs.BX = handle;
  regs.CX = count;
  regs.Pointer = buffer;
  return DosCall(regs);
}

DosAnswer DosWrite(uint16_t handle, const void* buffer, uint16_t count) {
  Registers regs = Prepared(0x4000);
  regs.BX = handle;
  regs.CX = count;
  regs.Pointer = const_cast<void*>(buffer);
  return DosCall(regs);
}

DosAnswer DosWriteText(uint16_t handle, const std::string& text) {
  return DosWrite(handle, text.data(), static_cast<uint16_t>(text.size()));
}

DosAnswer DosSeek(uint16_t handle, uint8_t method, int32_t offset) {
  Registers regs = Prepared(static_cast<uint16_t>(0x4200 | method));
  regs.BX = handle;
  // Going through unsigned keeps the bit pattern of a negative offset: -2 becomes 0xFFFFFFFE, so
  // CX = 0xFFFF and DX = 0xFFFE.
  const auto bits = static_cast<uint32_t>(offset);
  regs.CX = static_cast<uint16_t>(bits >> 16);
  regs.DX = static_cast<uint16_t>(bits & 0xFFFF);
  EmulatedDosCall(regs);
  if (CarrySet(regs)) return DosAnswer{true, regs.AX};
  return DosAnswer{false, (static_cast<uint32_t>(regs.DX) << 16) | regs.AX};
}

std::string DosReadText(uint16_t handle, uint16_t count) {
  std::string text(count, '\0');
  const DosAnswer answer = DosRead(handle, text.data(), count);
  if (answer.Failed) return "<error " + std::to_string(answer.Value) + ">";
  // A short read cuts the text to the bytes delivered, so a read that delivers none gives an empty
  // string, distinct from the "<error N>" text.
  text.resize(answer.Value);
  return text;
}

namespace {

CriticalErrorsSeen Seen;
uint8_t LastHandlerAnswer = 3;
InterruptVector HandlerBeforeHook;

void LastCriticalHandler(Registers& regs) { SetLowByte(regs.AX, LastHandlerAnswer); }

void NotingHook(Registers& regs) {
  // Noted before passing the error on, because the last handler overwrites the low byte of AX with
  // its answer.
  ++Seen.Calls;
  Seen.DI = regs.DI;
  Seen.AX = regs.AX;
  if (HandlerBeforeHook.Handler != nullptr) HandlerBeforeHook.Handler(regs);
}

}  // namespace

void InstallCriticalChain(uint8_t answer) {
  ForgetCriticalErrorsSeen();
  LastHandlerAnswer = answer;
  ServiceTable.SetVector(0x24, InterruptVector{FarPointer{0x0F00, 0x0010}, LastCriticalHandler});
  // Read back between the two installs: taken after the second, it would be the hook itself, which
  // would then call itself without end.
  HandlerBeforeHook = ServiceTable.GetVector(0x24);
  ServiceTable.SetVector(0x24, InterruptVector{FarPointer{0x1000, 0x0020}, NotingHook});
}

const CriticalErrorsSeen& CriticalChainSeen() { return Seen; }
void ForgetCriticalErrorsSeen() { Seen = CriticalErrorsSeen{}; }

std::string HostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
