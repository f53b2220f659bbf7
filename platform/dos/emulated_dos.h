// The emulated DOS (interrupt 21h) over the host layer: functions 3Ch, 3Dh, 3Eh, 3Fh, 40h, 41h,
// 42h, 43h, 45h, 68h, 30h, 25h and 35h with DOS semantics (names looked up without regard to ASCII
// case with '\' or '/' between components, a handle table from 5 with a settable limit, positions
// kept per open file with one pread/pwrite per transfer, errno mapped to DOS error codes, device
// failures raised through the interrupt 24h chain).
//
// It is also the seam for fault injection: any one call can be made to fail with a chosen DOS
// error, to return a short count, or to raise a critical error, and every call is counted.
// Below it, its host calls on files go through a replaceable table (platform/host/host_calls.h),
// so that a test can make the host itself fail.
//
// It sits on the machine (register sets, the vector table with the interrupt 24h chain) and
// on the host, whose answers it turns into DOS's: a DOS name becomes a host path by a lookup
// of each component without regard to case, an errno a DOS error code or a critical error.
// The DOS side also owns what the host offers a DOS program beyond interrupt 21h: the
// service table through which the engine and the EMS driver reach the system
// (dos_service_table.h), the lock and the facts of a file named the DOS way
// (dos_file_lock.h, dos_file_facts.h) and read-ahead help on a DOS handle
// (host_read_ahead.h). The EMS manager and the run time sit above it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_calls.h"
#include "platform/machine/registers.h"

namespace offsweep {

// Interrupt 21h. Register conventions are those of DOS; DS:DX (a name or a buffer) is
// regs.Pointer, the handler of 25h/35h is regs.Handler.
void EmulatedDosCall(Registers& regs);

// Puts the emulated DOS back to its start: closes every open file and gives up the host file
// lock, handle limit 20, version 5.00, the POSIX host calls, no fault armed, no device, counters
// and traces cleared, the host's own cache answers, current directory = the host's.
void ResetEmulatedDos();

void SetDosVersion(uint8_t major, uint8_t minor);
// FILES=n: handles 0 to 4 are the standard devices, files get 5 to n - 1.
void SetDosHandleLimit(int limit);
// The directory against which relative names are resolved (default: the host's current one).
void SetDosCurrentDirectory(const std::string& hostPath);
// Number of handles from 5 upward that are open now.
int OpenDosHandleCount();

// A device that opens by name (for example "EMMXXXX0") while present.
void SetDosDevice(std::string_view name, bool present);

// Puts `calls` in place of the host-call table in use; every entry must be set.
void SetHostCalls(const HostCallTable& calls);
// Puts the host's own calls back.
void ResetHostCalls();

// Counters of calls that reached the emulated DOS, and of host calls it made.
struct DosCallCounts {
  uint64_t Calls = 0;       // every EmulatedDosCall
  uint64_t HostReads = 0;   // pread calls
  uint64_t HostWrites = 0;  // pwrite calls (and ftruncate for a zero-byte write)
  uint64_t HostSeeks = 0;   // lseek calls made on the host (a DOS seek makes none)
  uint64_t HostSyncs = 0;   // fsync calls
  // Host calls made for reading ahead, none of them a DOS call (platform/dos/host_read_ahead.h).
  uint64_t HostHints = 0;      // posix_fadvise calls
  uint64_t HostProbes = 0;     // tests of the host's cache
  uint64_t HostPeeks = 0;      // reads of bytes only looked at to make hints
  uint64_t HostFileReads = 0;  // reads that bring a whole file into the cache (BringHostFileIn)
};
DosCallCounts GetDosCallCounts();
void ResetDosCallCounts();

enum class DosFaultKind {
  None,
  DosError,       // the call fails with carry set and AX = Code; nothing happens on the host
  ShortCount,     // a read or write transfers only Code bytes (others: as DosError 5)
  CriticalError,  // the call raises critical error Code through interrupt 24h
};

struct DosFault {
  uint64_t AtCall = 1;   // the n-th matching call from now (1 = the next one)
  uint8_t Function = 0;  // AH of the calls that count; 0 = every call
  DosFaultKind Kind = DosFaultKind::None;
  uint16_t Code = 0;  // DOS error code, byte count, or critical-error code (2 = not ready)
};

// Arms one fault; it fires once, at the chosen call, then the DOS works normally again.
void ArmDosFault(const DosFault& fault);
void DisarmDosFault();
bool DosFaultFired();

// A trace of the calls that reach the emulated DOS, for tests that check the order of writes.
struct DosTraceEntry {
  uint8_t Function = 0;     // AH
  uint8_t SubFunction = 0;  // AL
  uint16_t Handle = 0;      // BX where the function takes a handle
  std::string Name;         // the name of a handle's file, or the name passed by 3Ch/3Dh/41h/43h
  int64_t Position = 0;     // the kept position before the call
  uint32_t Count = 0;       // CX for 3Fh/40h
  bool Failed = false;      // carry was set on return
};
void StartDosTrace();
std::vector<DosTraceEntry> TakeDosTrace();  // stops tracing and hands over what was recorded

}  // namespace offsweep
