/*
 * Turns the result code and failure record of a failed open into one line of text, trying the more
 * specific causes first. A header field out of range comes before the save file's state, then the
 * drive, open-file and memory codes, then what the host says of the file. The engine's number with
 * its meaning is the last resort, so a code with no case of its own still gets a reason.
 */
#include "sweep/open_failure_reason.h"

#include "engine/data_file_format.h"
#include "engine/result_meaning.h"
#include "engine/save_file_verdict.h"
#include "filelist/file_list_format.h"
#include "platform/dos/dos_file_facts.h"

namespace offsweep {

namespace {

// Gives an empty string when the failure names no file; OpenFailureReason then leaves out the
// prefix and the host checks.
std::string NameOf(StoreFileRole file) {
  switch (file) {
    case StoreFileRole::SaveFile:
      return std::string(SaveFileName);
    case StoreFileRole::DataFile:
      return std::string(DataFileName);
    case StoreFileRole::IndexFile:
      return std::string(IndexFileName);
    case StoreFileRole::None:
      break;
  }
  return "";
}

std::string HeaderFieldReason(const OpenFailure& failure) {
  const std::string value = std::to_string(failure.Value);
  switch (failure.Field) {
    case HeaderField::RecordLength:
      return "the header's record length is " + value + ", shorter than the " +
             std::to_string(DataHeaderLength) + "-byte header itself";
    case HeaderField::KeyCount:
      return "the header's key count is " + value + ", more than the " + std::to_string(MaxKeys) +
             " a store can have";
    case HeaderField::PageLength:
      return "the header of key " + std::to_string(failure.Key) + " gives a page length of " +
             value + ", which fits no key length";
    case HeaderField::IndexInvalid:
      return "the index is marked invalid (byte " + std::to_string(DataIndexInvalidAt) + " of " +
             std::string(DataFileName) + "'s header is " + value +
             "): an update of it was never finished";
    case HeaderField::None:
      break;
  }
  return "";
}

// Serves ResultReadShort only. The data file's size is looked up here because the failure record
// is not asked for it: 0 bytes gives "empty data file", 3 bytes gives "3 bytes, too short for the"
// header.
std::string ShortFileReason(const OpenFailure& failure, const std::string& name) {
  if (failure.File == StoreFileRole::DataFile) {
    const int64_t size = LookAtHostFile(name).Size;
    if (size == 0) return "empty data file";
    return std::to_string(size) + " bytes, too short for the " + std::to_string(DataHeaderLength) +
           "-byte header";
  }
  if (failure.File == StoreFileRole::IndexFile) {
    return "too short for the header of key " + std::to_string(failure.Key);
  }
  return "cut short";
}

}  // namespace

std::string OpenFailureReason(uint16_t code, const OpenFailure& failure, bool readOnly) {
  const std::string name = NameOf(failure.File);
  const std::string prefix = name.empty() ? "" : name + ": ";
  if (failure.Field != HeaderField::None) return prefix + HeaderFieldReason(failure);
  // An empty verdict does not end the search: the code goes on to the tests below, where
  // ResultReplayFailed has a text of its own.
  if (failure.File == StoreFileRole::SaveFile &&
      (code == ResultSaveFilePending || code == ResultReplayFailed)) {
    const std::string verdict = SaveFileVerdictText(JudgeSaveFile(StoreBaseName));
    if (!verdict.empty()) return prefix + verdict;
  }
  if (code == ResultDriveNotReady) return prefix + "drive not ready";
  if (code == ResultTooManyOpenFiles) return prefix + "too many open files";
  // Running out of memory is no fault of one file, so this reason goes without the prefix.
  if (code == ResultNoRoomForStore || code == ResultNoRoomForKeyTable) {
    return "not enough memory for the store (engine error " + std::to_string(code) + ")";
  }
  if (!name.empty()) {
    // Write access matters only when the store was not opened for reading only. A refusal by the
    // host is reported ahead of a short read.
    const std::string refusal = HostFileRefusal(name, !readOnly);
    if (!refusal.empty()) return prefix + refusal;
    if (code == ResultReadShort) return prefix + ShortFileReason(failure, name);
  }
  if (code == ResultReplayFailed) {
    return prefix + "the interrupted update could not be replayed (engine error " +
           std::to_string(code) + "); the store as it was before that update can be had by " +
           "moving " + std::string(SaveFileName) + " aside, and offsweep-store check then " +
           "shows what that leaves";
  }
  return prefix + "engine error " + std::to_string(code) + " (" + ResultMeaning(code) + ")";
}

}  // namespace offsweep
