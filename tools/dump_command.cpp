/*
 * Lists file list records as text rows, either along a key or in record order. RunDump opens the
 * store, tries the key, writes the header row where the format has one, and then lets
 * WalkKeyEntries or DumpRecords supply the records. Both ways send them through DumpRow, so a
 * record looks the same in either listing apart from its key text. Rows collect in OutputLines,
 * and RunDump finishes that output before it reports a listing that broke off.
 */
#include "tools/dump_command.h"

#include <cstdio>
#include <vector>

#include "engine/result_meaning.h"
#include "engine/verifier/verify_store.h"
#include "filelist/offline_mark.h"
#include "filelist/text_encoding.h"
#include "filelist/text_helpers.h"
#include "tools/key_walk.h"
#include "tools/output.h"
#include "tools/store_session.h"

namespace offsweep {

namespace {

constexpr int ExitListed = 0;
constexpr int ExitFailed = 1;

// The order has to match the fields vector in DumpRow, and the names are the same as the JSON
// member names written there.
constexpr const char* ColumnNames[] = {"record", "key",     "area",   "name",
                                       "flags",  "offline", "marked", "description"};

// Four digits suffice for 16 bits, so the text is six characters and a terminator, within the
// eight bytes: 5 gives "0x0005".
std::string HexFlags(uint16_t flags) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(flags));
  return text;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The live records 1..AllocatedCount in record order.
bool DumpRecords(StoreHandle store, const StoreCommandLine& line, OutputLines& out,
                 std::string& error) {
  // Free records still lie within the allocated range, so they are mapped first and skipped in the
  // loop. Without a complete map a free record could be listed as live, hence the refusal when the
  // chain breaks.
  SlotBitmap free;
  MapFreeRecords(store, free);
  if (!Outcome.LastOk) {
    error = "the free chain cannot be followed: " + ResultMeaning(Outcome.LastResult) + " (" +
            std::to_string(Outcome.LastResult) + "); offsweep-store check shows more";
    return false;
  }
  const int32_t allocated = AllocatedRecordCount(store);
  FileListRecord record;
  // Record numbers start at 1 and include the last: with 5 allocated and 2 and 4 free, the rows
  // are 1, 3 and 5.
  for (int32_t n = 1; n <= allocated; ++n) {
    if (SlotMarked(free, n)) continue;
    ReadRecord(store, n, record.data(), record.size(), false);
    if (!Outcome.LastOk) {
      error = "record " + std::to_string(n) +
              " cannot be read: " + ResultMeaning(Outcome.LastResult) + " (" +
              std::to_string(Outcome.LastResult) + ")";
      // Rows already added stay in out, and RunDump still writes them.
      return false;
    }
    out.Line(DumpRow(line.Format, n, {}, record), LineEndOf(line.Format));
  }
  return true;
}

}  // namespace

const char* LineEndOf(DumpFormat format) { return format == DumpFormat::Csv ? "\r\n" : "\n"; }

std::string DumpHeaderRow(DumpFormat format) {
  std::string row;
  for (const char* name : ColumnNames) {
    if (!row.empty()) row.push_back(format == DumpFormat::Csv ? ',' : '\t');
    row += name;
  }
  return row;
}

// Off line and marked are worked out separately, so a row can show one without the other.
std::string DumpRow(DumpFormat format, int32_t recNo, std::string_view keyText,
                    const FileListRecord& record) {
  const uint16_t flags = FlagsOf(record);
  const bool offline = HasAllBits(flags, OfflineBit);
  const bool marked = CarriesOfflineMark(record);
  if (format == DumpFormat::Json) {
    return "{\"record\":" + std::to_string(recNo) + ",\"key\":" + JsonString(keyText) +
           ",\"area\":" + std::to_string(AreaNumberOf(record)) +
           ",\"name\":" + JsonString(FileNameOf(record)) + ",\"flags\":\"" + HexFlags(flags) +
           "\",\"offline\":" + (offline ? "true" : "false") +
           ",\"marked\":" + (marked ? "true" : "false") +
           ",\"description\":" + JsonString(DescriptionOf(record)) + "}";
  }
  // TSV has no quoting, so its texts are escaped; CSV quotes and escapes nothing.
  const bool csv = format == DumpFormat::Csv;
  // For CSV the bytes become UTF-8 first and are quoted afterwards.
  const auto text = [csv](std::string_view bytes) {
    return csv ? CsvField(Cp437Text(bytes)) : EscapedText(bytes);
  };
  const std::vector<std::string> fields = {std::to_string(recNo),
                                           text(keyText),
                                           std::to_string(AreaNumberOf(record)),
                                           text(FileNameOf(record)),
                                           HexFlags(flags),
                                           YesNo(offline),
                                           YesNo(marked),
                                           text(DescriptionOf(record))};
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row.push_back(csv ? ',' : '\t');
    row += fields[i];
  }
  return row;
}

int RunDump(const StoreCommandLine& line) {
  int exitCode = ExitFailed;
  StoreHandle store =
      OpenFileListIn(line.Dir, LockWaitOf(line.Wait, line.WaitSeconds), "dump", exitCode);
  if (store == nullptr) return exitCode;
  std::string error;
  // A key the store does not have is refused before any line is written.
  if (!line.AllRecords) {
    // Parsing checked just the general range of key numbers; this asks the open store.
    // WalkKeyEntries rewinds the key again, so the trial does not shift the listing.
    RewindKey(store, static_cast<uint16_t>(line.Key));
    if (!Outcome.LastOk) {
      // Copied before CloseStore, since Outcome is shared by the engine's calls and the close may
      // overwrite it.
      const uint16_t code = Outcome.LastResult;
      CloseStore(store);
      ReportError("dump", "key " + std::to_string(line.Key) + " cannot be walked: " +
                              ResultMeaning(code) + " (" + std::to_string(code) + ")");
      return ExitFailed;
    }
  }
  OutputLines out;
  if (line.Format != DumpFormat::Json) out.Line(DumpHeaderRow(line.Format), LineEndOf(line.Format));
  const bool listed =
      line.AllRecords
          ? DumpRecords(store, line, out, error)
          : WalkKeyEntries(
                store, static_cast<uint16_t>(line.Key), FileListRecordLength,
                [&](int32_t recNo, const KeyText& keyText, const FileListRecord& record) {
                  out.Line(DumpRow(line.Format, recNo, keyText.View(), record),
                           LineEndOf(line.Format));
                },
                error);
  CloseStore(store);
  // Called even when the listing failed, so the rows gathered so far come out ahead of the error
  // message.
  const bool written = out.Finish("dump");
  if (!listed) ReportError("dump", error);
  return listed && written ? ExitListed : ExitFailed;
}

}  // namespace offsweep
