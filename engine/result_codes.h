// The engine's result codes, as LastResult reports them. The host's other programs know these
// numbers, so they never change.
#pragma once

#include <cstdint>

namespace offsweep {

constexpr uint16_t ResultOk = 0;
constexpr uint16_t ResultPathNotFound = 9900;       // DOS error 3
constexpr uint16_t ResultTooManyOpenFiles = 9901;   // DOS error 4
constexpr uint16_t ResultFileNotFound = 9903;       // DOS error 2
constexpr uint16_t ResultInvalidHandle = 9904;      // DOS error 6
constexpr uint16_t ResultInvalidAccessCode = 9908;  // DOS error 12
constexpr uint16_t ResultTooFewFrames = 10000;      // InitEngine: fewer than eight page frames
constexpr uint16_t ResultIndexUnusable = 10010;     // index file cannot be opened or is invalid
constexpr uint16_t ResultNoRoomForKeyTable = 10030;
constexpr uint16_t ResultTooManyKeys = 10060;           // more than 10 keys
constexpr uint16_t ResultRecordLengthTooSmall = 10065;  // header does not fit its slot (< 21)
constexpr uint16_t ResultReadShort = 10070;             // end of file
constexpr uint16_t ResultWriteShort = 10075;            // disk full
constexpr uint16_t ResultStoreNotOpen = 10080;          // CloseStore of a store not in the list
constexpr uint16_t ResultNoRoomForStore = 10100;
constexpr uint16_t ResultDriveNotReady = 10110;
constexpr uint16_t ResultBadPageLength = 10120;
constexpr uint16_t ResultBadKeyLength = 10121;
constexpr uint16_t ResultWriteRecordZero = 10130;
constexpr uint16_t ResultBufferTooShort = 10135;  // caller's buffer below the record length
constexpr uint16_t ResultDosError = 10140;
constexpr uint16_t ResultCloseFailed = 10160;
constexpr uint16_t ResultBadKeyNumber = 10164;
constexpr uint16_t ResultReplayFailed = 10180;
constexpr uint16_t ResultEndOfKey = 10250;
constexpr uint16_t ResultNoPosition = 10255;
constexpr uint16_t ResultDamagedIndex = 10260;  // a page that no valid index can hold
constexpr uint16_t ResultReadOnlyDosError = 10397;
constexpr uint16_t ResultSaveFilePending = 10440;
constexpr uint16_t ResultBadHandle = 10445;
constexpr uint16_t ResultEngineBusy = 10446;
constexpr uint16_t ResultAlreadyStarted = 10450;
constexpr uint16_t ResultNotStarted = 10455;

}  // namespace offsweep
