/*
 * Turns what the host reports about a file into one short reason for refusing it, or an empty
 * text. Both refusal functions resolve the DOS name through LookAtHostFile and share SizeRefusal,
 * so the size limit is worded the same in each.
 */
#include "platform/dos/dos_file_facts.h"

#include <cstdint>
#include <string>

#include "platform/dos/dos_state.h"
#include "platform/dos/emulated_dos_names.h"
#include "platform/host/host_files.h"

namespace offsweep {

HostFileFacts LookAtHostFile(std::string_view dosName) {
  const ResolvedName resolved = ResolveDosName(dosName, DosCurrentDirectory());
  // A name that does not resolve yields default facts, and the host file is not looked at.
  if (resolved.Error != 0 || resolved.HostErrno != 0 || !resolved.Exists) return HostFileFacts{};
  return HostFileFactsAt(resolved.HostPath);
}

namespace {

// File positions are signed 32-bit: a byte past this one cannot be reached, so the file's
// size cannot even be read.
constexpr int64_t LastPosition = INT32_MAX;

std::string SizeRefusal(const HostFileFacts& facts) {
  // A size of 2147483647 passes; 2147483648 is refused.
  if (facts.Size <= LastPosition) return "";
  return std::to_string(facts.Size) + " bytes, more than the " + std::to_string(LastPosition) +
         " that a file position reaches: no program opens it";
}

}  // namespace

std::string HostFileSizeRefusal(std::string_view dosName) {
  return SizeRefusal(LookAtHostFile(dosName));
}

// The first matching reason wins, so the order decides what a person is told: a read-only file
// system is named before the file's own attribute or permissions, and size comes last.
std::string HostFileRefusal(std::string_view dosName, bool forWriting) {
  const HostFileFacts facts = LookAtHostFile(dosName);
  if (!facts.Exists) return "no such file";
  if (!facts.Regular) return "not a regular file";
  if (facts.HeldElsewhere) return "in use by another program, which shares it with none";
  if (!facts.Readable) return "permission denied";
  if (forWriting && facts.ReadOnlyFileSystem) return "read-only file system";
  if (forWriting && facts.ReadOnlyAttribute) return "read-only file";
  if (forWriting && !facts.Writable) return "permission denied (no write permission)";
  return SizeRefusal(facts);
}

}  // namespace offsweep
