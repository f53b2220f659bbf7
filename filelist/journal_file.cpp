/*
 * Keeps an append-only text file through DOS calls made with register sets.
 * OpenJournalForAppending fills a JournalFile, which AppendToJournal and CloseJournal then share;
 * its EndsInsideLine flag carries a broken last line from one append to the next. ReadJournal
 * stands apart, with a handle of its own. The helpers turn a set carry flag into false and an
 * error text.
 */
#include "filelist/journal_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/dos/dos_codes.h"
#include "platform/dos/dos_functions.h"
#include "platform/dos/dos_service_table.h"
#include "platform/machine/registers.h"

namespace offsweep {

namespace {

constexpr uint16_t TransferPiece = 32768;

// OpenJournalForAppending recognises a missing file by this text, so "file not found" must stay a
// wording that no other code shares.
std::string DosErrorText(uint16_t code) {
  switch (code) {
    case DosFileNotFound:
      return "file not found";
    case DosPathNotFound:
      return "path not found";
    case DosTooManyOpenFiles:
      return "too many open files";
    case DosAccessDenied:
      return "access denied";
    default:
      break;
  }
  if (code > CriticalErrorBase) return "the drive failed (DOS error " + std::to_string(code) + ")";
  return "DOS error " + std::to_string(code);
}

// Runs `regs` through the service table; false, with the error's text, on carry.
bool CallDos(Registers& regs, std::string& error) {
  ServiceTable.DosCall(regs);
  if (!CarrySet(regs)) return true;
  error = DosErrorText(regs.AX);
  return false;
}

bool OpenByName(std::string_view name, uint8_t function, uint8_t access, uint16_t& handle,
                std::string& error) {
  std::string asciiz(name);  // DOS takes the name NUL-terminated
  Registers regs = RegistersFor(function);
  if (function == DosOpen) SetLowByte(regs.AX, access);
  regs.Pointer = asciiz.data();
  if (!CallDos(regs, error)) return false;
  handle = regs.AX;
  return true;
}

// Seeks by 0 bytes from `method`; the position it gives.
bool SeekBy(uint16_t handle, uint8_t method, int32_t offset, int32_t& position,
            std::string& error) {
  Registers regs = RegistersFor(DosSeek);
  SetLowByte(regs.AX, method);
  regs.BX = handle;
  // The offset travels as two halves, the high one in CX and the low one in DX: 70000 (0x11170)
  // gives CX 1 and DX 0x1170. The new position comes back the same way in DX and AX.
  regs.CX = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  regs.DX = static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFFFF);
  if (!CallDos(regs, error)) return false;
  position = static_cast<int32_t>((static_cast<uint32_t>(regs.DX) << 16) | regs.AX);
  return true;
}

// Reads up to `count` bytes; how many came.
bool ReadPiece(uint16_t handle, char* buffer, uint16_t count, uint16_t& read, std::string& error) {
  Registers regs = RegistersFor(DosRead);
  regs.BX = handle;
  regs.CX = count;
  regs.Pointer = buffer;
  if (!CallDos(regs, error)) return false;
  // Cut to what was asked for, so that a caller never takes more bytes than its buffer holds.
  read = std::min(regs.AX, count);
  return true;
}

// Drops the close's own outcome, so the error text of the failure that led here stands.
void CloseHandle(uint16_t handle) {
  Registers regs = RegistersFor(DosClose);
  regs.BX = handle;
  ServiceTable.DosCall(regs);
}

// Whether the open file's last byte is a line end (an empty file counts as one).
bool LastByteEndsLine(uint16_t handle, bool& endsLine, std::string& error) {
  int32_t size = 0;
  // Seeking to the end yields the file's size. An empty file returns early, since it has no last
  // byte to seek to.
  if (!SeekBy(handle, SeekFromEnd, 0, size, error)) return false;
  endsLine = true;
  if (size == 0) return true;
  int32_t position = 0;
  char last = '\n';
  uint16_t read = 0;
  if (!SeekBy(handle, SeekFromStart, size - 1, position, error) ||
      !ReadPiece(handle, &last, 1, read, error)) {
    return false;
  }
  endsLine = read == 1 && last == '\n';
  return true;
}

}  // namespace

std::string JournalDosName(const std::string& name, const std::string& base, bool fromCurrent) {
  namespace fs = std::filesystem;
  const fs::path path(name);
  // A name without a drive is already usable from the store's directory, unless the caller's
  // current directory is the one it counts from.
  if (!fromCurrent && !path.has_root_name()) return name;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return name;
  // With base D:\BBS\FILES, D:\BBS\LOGS\MARKS.LOG becomes ../LOGS/MARKS.LOG. Between two drives no
  // relative path exists, so the result keeps its root name and the test below returns the name
  // unchanged.
  const fs::path relative = fs::proximate(absolute, fs::absolute(fs::path(base), error), error);
  if (error || relative.has_root_name()) return name;
  return relative.generic_string();
}

bool OpenJournalForAppending(std::string_view name, JournalFile& file, std::string& error) {
  // Pass a closed JournalFile: its old handle is forgotten here. After a failure it stays marked
  // as not open.
  file = JournalFile{};
  uint16_t handle = 0;
  std::string openError;
  if (!OpenByName(name, DosOpen, AccessReadWrite, handle, openError)) {
    // Only a missing file leads on to the create; an existing one that refuses access is reported
    // and left alone.
    if (openError != DosErrorText(DosFileNotFound)) {
      error = openError;
      return false;
    }
    if (!OpenByName(name, DosCreate, 0, handle, error)) return false;
  }
  bool endsLine = true;
  if (!LastByteEndsLine(handle, endsLine, error)) {
    CloseHandle(handle);
    return false;
  }
  file.Handle = handle;
  file.IsOpen = true;
  file.EndsInsideLine = !endsLine;
  return true;
}

bool AppendToJournal(JournalFile& file, std::string_view bytes, std::string& error) {
  if (!file.IsOpen) {
    error = "the journal is not open";
    return false;
  }
  std::string text;
  if (file.EndsInsideLine) text.push_back('\n');
  text.append(bytes);
  int32_t end = 0;
  // Each append finds the end anew, so it does not matter where an earlier call left the file
  // position.
  if (!SeekBy(file.Handle, SeekFromEnd, 0, end, error)) return false;
  // Until the whole text is in, the file may end inside a line (an empty line is harmless).
  file.EndsInsideLine = true;
  std::string_view rest = text;
  while (!rest.empty()) {
    // The count register holds 16 bits, so long texts go in pieces: 70000 bytes are written as
    // 32768, 32768 and 4464.
    const auto count = static_cast<uint16_t>(std::min<size_t>(rest.size(), TransferPiece));
    Registers regs = RegistersFor(DosWrite);
    regs.BX = file.Handle;
    regs.CX = count;
    regs.Pointer = const_cast<char*>(rest.data());
    if (!CallDos(regs, error)) return false;
    // DOS reports a full disk by a short count with carry clear, so CallDos alone does not notice
    // it. EndsInsideLine is still true here, and the next append starts on a new line.
    if (regs.AX < count) {
      error = "the disk is full";
      return false;
    }
    rest.remove_prefix(count);
  }
  // The text is empty only when the flag was false and no bytes were given, so false is right for
  // that case too.
  file.EndsInsideLine = !text.empty() && text.back() != '\n';
  Registers commit = RegistersFor(DosCommit);
  commit.BX = file.Handle;
  return CallDos(commit, error);
}

void CloseJournal(JournalFile& file) {
  if (!file.IsOpen) return;
  Registers regs = RegistersFor(DosClose);
  regs.BX = file.Handle;
  ServiceTable.DosCall(regs);
  if (!CarrySet(regs)) file = JournalFile{};
}

bool ReadJournal(std::string_view name, std::string& bytes, std::string& error) {
  bytes.clear();
  uint16_t handle = 0;
  if (!OpenByName(name, DosOpen, AccessRead, handle, error)) return false;
  std::string piece(TransferPiece, '\0');
  for (;;) {
    uint16_t read = 0;
    if (!ReadPiece(handle, piece.data(), TransferPiece, read, error)) {
      CloseHandle(handle);
      return false;
    }
    // Only a read of 0 bytes ends the file; a short piece does not. If a later read fails, the
    // pieces read so far stay in the caller's string.
    if (read == 0) break;
    bytes.append(piece.data(), read);
  }
  CloseHandle(handle);
  return true;
}

}  // namespace offsweep
