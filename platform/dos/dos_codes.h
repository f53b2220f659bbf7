// The values of the DOS interface besides its function numbers (dos_functions.h), named once
// for every caller: what some functions take in AL, the error codes they answer with, and the
// critical-error codes of interrupt 24h.
#pragma once

#include <cstdint>

namespace offsweep {

// Access modes of function 3Dh (AL, bits 0-2; sharing mode 0 in bits 4-6).
constexpr uint8_t AccessRead = 0;
constexpr uint8_t AccessWrite = 1;
constexpr uint8_t AccessReadWrite = 2;

// Seek methods of function 42h (AL): the offset counts from the start, from the position
// kept for the file, or from its end.
constexpr uint8_t SeekFromStart = 0;
constexpr uint8_t SeekFromPosition = 1;
constexpr uint8_t SeekFromEnd = 2;

// DOS error codes: AX after a call that failed (carry set).
constexpr uint16_t DosInvalidFunction = 1;
constexpr uint16_t DosFileNotFound = 2;
constexpr uint16_t DosPathNotFound = 3;
constexpr uint16_t DosTooManyOpenFiles = 4;
constexpr uint16_t DosAccessDenied = 5;
constexpr uint16_t DosInvalidHandle = 6;
constexpr uint16_t DosInvalidAccessCode = 12;
constexpr uint16_t DosSeekError = 25;
constexpr uint16_t DosGeneralFailure = 31;

// Critical-error codes (DI at interrupt 24h); a failed call returns AX = 150 + code.
constexpr uint8_t CriticalDriveNotReady = 0x02;
constexpr uint8_t CriticalWriteFault = 0x0A;
constexpr uint8_t CriticalReadFault = 0x0B;
constexpr uint16_t CriticalErrorBase = 150;

}  // namespace offsweep
