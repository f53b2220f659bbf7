/*
 * Checks a store's data, index and save files in that order and gives the outcome as counts and
 * single findings. VerifyStore opens the files and hands them to the checks through one shared
 * VerifyContext. The data file comes first because the key count decides whether the index is
 * looked at. If it cannot be read, the run ends with a failed engine result, while trouble opening
 * a later file becomes a finding through Found.
 */
#include "engine/data_file_format.h"
#include "engine/verify_store.h"

#include <climits>
#include <memory>
#include <string>

#include "engine/engine_state.h"
#include "engine/result_meaning.h"
#include "engine/store.h"
#include "engine/storefile.h"
#include "engine/verify_context.h"

namespace offsweep {

namespace {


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
  // The counts above go up even when the sink is empty, so a caller may want the report alone.
  if (*c.Sink) (*c.Sink)(finding);
}

std::string QuotedKeyText(const uint8_t* text, int length) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (int i = 0; i < length; ++i) {
    const uint8_t byte = text[i];
    // Quote and backslash are escaped too, so the closing quote stays unmistakable: the bytes 41
    // 22 come out as "A\x22".
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      quoted.push_back(static_cast<char>(byte));
    } else {
      quoted += "\\x";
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
  if (!LastOk) return LeaveEngine(NoStore);

  // The first part of the base name names the data and save files; what is left after it is split
  // again to name the index.
  StoreNameParts data = SplitStoreName(baseName.substr(0, StoreNameLength));
  StoreNameParts index = SplitStoreName(data.Rest);
  report.DataName = MakeFileName(data.First, "DAT");
  report.IndexName = MakeFileName(index.First, "IX");
  report.SaveName = MakeFileName(data.First, "DIA");

  // The context holds a few kilobytes of descriptors: on the host heap, not the stack.
  auto c = std::make_unique<VerifyContext>();
  c->Sink = &sink;
  c->Report = &report;
  for (int k = 0; k <= MaxKeys; ++k) c->Table[k] = &c->Entries[k];
  c->Store.KeyTable = c->Table;

  AssignStoreFile(c->Store.DataFile, report.DataName);
  OpenStoreFile(c->Store.DataFile, true);
  if (LastOk) {
    c->DataSize = StoreFileSize(c->Store.DataFile);
    // Raised before the length test below, which would otherwise take a huge file for one shorter
    // than its header.
    if (c->DataSize < 0) c->DataSize = INT32_MAX;  // beyond what 32-bit positions reach
    if (LastOk && c->DataSize < DataHeaderLength) Fail(ResultReadShort);
  }
  if (!LastOk) {
    // Taken before the close and set again after it, so the caller gets the reason for the failure
    // whatever the close does to the result.
    report.UnreadableCode = LastResult;
    CloseIfOpen(c->Store.DataFile);
    Fail(report.UnreadableCode);
    return LeaveEngine(NoStore);
  }
  report.Readable = true;

  VerifyDataFile(*c);
  if (report.KeyCount > 0 && report.KeyCount <= MaxKeys) {
    // A failure left by the data checks must not pass for one of the index open.
    ClearResult();
    AssignStoreFile(c->Store.IndexFile, report.IndexName);
    OpenStoreFile(c->Store.IndexFile, true);
    if (LastOk) c->IndexSize = StoreFileSize(c->Store.IndexFile);
    if (c->IndexSize < 0) c->IndexSize = INT32_MAX;
    if (!LastOk) {
      Found(*c, VerifyLevel::Problem, IndexPlace(0),
            "the index file cannot be read: " + ResultMeaning(LastResult) +
                " (the store does not open)");
    } else {
      VerifyKeyHeaders(*c);
      for (int k = 1; k <= c->KeysSetUp; ++k) VerifyKey(*c, k);
    }
  }

  StoreFile save;
  ClearResult();
  AssignStoreFile(save, report.SaveName);
  OpenStoreFile(save, true);
  if (LastOk) {
    VerifySaveFile(*c, save);
  } else if (LastResult != ResultFileNotFound) {
    VerifyPlace place;
    place.File = VerifyFile::Save;
    Found(*c, VerifyLevel::Problem, place,
          "the save file cannot be read: " + ResultMeaning(LastResult));
  }

  CloseIfOpen(save);
  CloseIfOpen(c->Store.IndexFile);
  CloseIfOpen(c->Store.DataFile);
  // The findings are in the report already; a missing save file must not leave the engine's result
  // failed.
  ClearResult();
  LeaveEngine(NoStore);
}

}  // namespace offsweep
