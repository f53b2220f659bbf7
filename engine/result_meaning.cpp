/*
 * Turns an engine result code into a short English phrase through one switch over the constants of
 * result_codes.h, keeping no state and leaving Outcome untouched.
 */
#include "engine/result_meaning.h"

#include "engine/result_codes.h"

namespace offsweep {

// Each phrase carries no full stop, so that it can stand inside a longer message; a new phrase
// should keep to that.
std::string ResultMeaning(uint16_t code) {
  switch (code) {
    case ResultOk:
      return "no failure";
    case ResultPathNotFound:
      return "path not found";
    case ResultTooManyOpenFiles:
      return "too many open files";
    case ResultFileNotFound:
      return "file not found";
    case ResultInvalidHandle:
      return "invalid handle";
    case ResultInvalidAccessCode:
      return "invalid access code";
    case ResultTooFewFrames:
      return "no room for the page buffer";
    case ResultIndexUnusable:
      return "the index file cannot be opened or is marked invalid";
    case ResultNoRoomForKeyTable:
      return "no room for the key table";
    // The 10 is plain text, not built from a constant, so a changed key limit must be changed here
    // too.
    case ResultTooManyKeys:
      return "more than 10 keys";
    case ResultRecordLengthTooSmall:
      return "a record length below 21";
    // ReplaySaveFile clears this code when the save file simply ran out, and turns a short read
    // elsewhere in that file into 10180.
    case ResultReadShort:
      return "the file ends early";
    case ResultWriteShort:
      return "the disk is full";
    case ResultStoreNotOpen:
      return "the store is not open";
    case ResultNoRoomForStore:
      return "no room for the store";
    case ResultDriveNotReady:
      return "the drive is not ready";
    // Two codes share one phrase, so the text alone does not tell 10120 from 10121.
    case ResultBadPageLength:
    case ResultBadKeyLength:
      return "a key's page length fits no key length";
    case ResultWriteRecordZero:
      return "record 0 holds the header";
    case ResultBufferTooShort:
      return "a buffer shorter than the record";
    case ResultDosError:
      return "a DOS error";
    case ResultCloseFailed:
      return "a file failed to close";
    case ResultBadKeyNumber:
      return "no such key";
    case ResultReplayFailed:
      return "the save file cannot be replayed";
    case ResultEndOfKey:
      return "the end of the key";
    case ResultNoPosition:
      return "no position in the key";
    case ResultDamagedIndex:
      return "a damaged index page";
    case ResultReadOnlyDosError:
      return "a DOS error on a store opened read-only";
    case ResultSaveFilePending:
      return "the save file is pending";
    case ResultBadHandle:
      return "no open store";
    case ResultEngineBusy:
      return "the engine is busy";
    case ResultAlreadyStarted:
      return "the engine is started already";
    case ResultNotStarted:
      return "the engine is not started";
    // A constant added to result_codes.h without a case here ends up in this branch: 9902, which
    // has none, gives "result 9902".
    default:
      return "result " + std::to_string(code);
  }
}

}  // namespace offsweep
