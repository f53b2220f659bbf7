#include "platform/dos/dos_file_facts.h"

#include "platform/dos/dos_state.h"
#include "platform/dos/emulated_dos_names.h"
#include "platform/host/host_files.h"

namespace offsweep {

HostFileFacts LookAtHostFile(std::string_view dosName) {
  const ResolvedName resolved = ResolveDosName(dosName, DosCurrentDirectory());
  if (resolved.Error != 0 || resolved.HostErrno != 0 || !resolved.Exists) return HostFileFacts{};
  return HostFileFactsAt(resolved.HostPath);
}

}  // namespace offsweep
