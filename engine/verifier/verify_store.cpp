/*
 * Reads a store's data, index and save files into a context of its own and gathers what is wrong
 * with them in a report. The order of the steps matters: the data file's header gives the key
 * count, the keys' headers give the column layout of the index, and the trees and the save file
 * are weighed against both. The steps pass their findings to one function, which counts them and
 * hands them to the caller's sink. The files are closed together once the save file has been
 * looked at, or early when the data file cannot be read.
 */
#include "engine/verifier/verify_store.h"

#include <climits>
#include <memory>
#include <string>

#include "engine/data_file_format.h"
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/result_meaning.h"
#include "engine/store/store.h"
#include "engine/verifier/verify_context.h"

namespace offsweep {

namespace {

// Lets the exits close a file without knowing how far the opens got, such as the index file of a
// store without keys.
void CloseIfOpen(StoreFile& file) {
  if (file.Handle != NotOpenHandle) CloseStoreFileForTeardown(file);
}

}  // namespace

void Found(VerifyContext& c, VerifyLevel level, const VerifyPlace& place, std::string text) {
  if (level == VerifyLevel::Problem) {
    ++c.Report->Problems;
  } else {
    ++c.Report->Notes;
  }
  VerifyFinding finding;
  finding.Level = level;
  finding.Place = place;
  finding.Text = std::move(text);
  // An empty sink is allowed: the findings are then only counted.
  if (*c.Sink) (*c.Sink)(finding);
}

std::string QuotedKeyText(const uint8_t* text, int length) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (int i = 0; i < length; ++i) {
    const uint8_t byte = text[i];
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      quoted.push_back(static_cast<char>(byte));
    } else {
      quoted += "\\x";
      // The high half of the byte comes first, so 0x1F is written as \x1F.
      quoted.push_back(Hex[byte >> 4]);
      quoted.push_back(Hex[byte & 0xF]);
    }
  }
  quoted.push_back('"');
  return quoted;
}

void VerifyStore(std::string_view baseName, const VerifySink& sink, VerifyReport& report) {
  report = VerifyReport();
  EnterEngine(NoStore, NoStoreNeededFlag);
  if (!Outcome.LastOk) return LeaveEngine(NoStore);

  StoreNameParts data = SplitStoreName(baseName.substr(0, StoreNameLength));
  // The index file's name comes from what the first split left over, while the save file shares
  // the data file's name.
  StoreNameParts index = SplitStoreName(data.Rest);
  report.DataName = MakeFileName(data.First, DataFileExtension);
  report.IndexName = MakeFileName(index.First, IndexFileExtension);
  report.SaveName = MakeFileName(data.First, SaveFileExtension);

  // The context holds a few kilobytes of descriptors: on the host heap, not the stack.
  auto c = std::make_unique<VerifyContext>();
  c->Sink = &sink;
  c->Report = &report;
  // The header readers reach descriptors through KeyTable, so it must point at the context's own
  // entries before the first read. Entry 0 describes the data file, 1 to MaxKeys the keys.
  for (int k = 0; k <= MaxKeys; ++k) c->Table[k] = &c->Entries[k];
  c->Store.KeyTable = c->Table;

  AssignStoreFile(c->Store.DataFile, report.DataName);
  bool readable =
      OpenStoreFile(c->Store.DataFile, true) && StoreFileSize(c->Store.DataFile, c->DataSize);
  if (c->DataSize < 0) c->DataSize = INT32_MAX;  // beyond what 32-bit positions reach
  if (readable && c->DataSize < DataHeaderLength) {
    Fail(ResultReadShort);
    readable = false;
  }
  uint8_t indexInvalid = 0;
  readable = readable && ReadDataHeader(c->Store, *c->Table[0], indexInvalid);
  if (!readable) {
    // The code is kept before the close and set again after it, so that nothing the close does to
    // Outcome can replace the reason.
    report.UnreadableCode = Outcome.LastResult;
    CloseIfOpen(c->Store.DataFile);
    Fail(report.UnreadableCode);
    return LeaveEngine(NoStore);
  }
  report.Readable = true;

  VerifyDataFile(*c, indexInvalid);
  // A KeyCount above MaxKeys would run past the context's table, so the index is then left alone.
  if (report.KeyCount > 0 && report.KeyCount <= MaxKeys) {
    AssignStoreFile(c->Store.IndexFile, report.IndexName);
    const bool indexReadable =
        OpenStoreFile(c->Store.IndexFile, true) && StoreFileSize(c->Store.IndexFile, c->IndexSize);
    if (c->IndexSize < 0) c->IndexSize = INT32_MAX;
    if (!indexReadable) {
      Found(*c, VerifyLevel::Problem, IndexPlace(0),
            "the index file cannot be read: " + ResultMeaning(Outcome.LastResult) +
                " (the store does not open)");
    } else {
      VerifyKeyHeaders(*c);
      for (int k = 1; k <= c->KeysSetUp; ++k) VerifyKey(*c, k);
    }
  }

  // The save file's check starts afresh: whatever the index file's check met has been
  // reported, and a drive-not-ready that a failed open's give-back close noticed is not the
  // save file's.
  StoreFile save;
  ClearResult();
  AssignStoreFile(save, report.SaveName);
  if (OpenStoreFile(save, true)) {
    VerifySaveFile(*c, save);
  } else if (Outcome.LastResult != ResultFileNotFound) {
    // A save file that does not exist is no finding; the report's SaveFile then stays None.
    VerifyPlace place;
    place.File = VerifyFile::Save;
    Found(*c, VerifyLevel::Problem, place,
          "the save file cannot be read: " + ResultMeaning(Outcome.LastResult));
  }

  CloseIfOpen(save);
  CloseIfOpen(c->Store.IndexFile);
  CloseIfOpen(c->Store.DataFile);
  // What the checks met is in the report; the operation itself has succeeded.
  ClearResult();
  LeaveEngine(NoStore);
}

}  // namespace offsweep
