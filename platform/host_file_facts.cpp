/*
 * Resolves a DOS name to its host path and gathers facts about it through stat, faccessat and
 * statvfs, without opening it.
 */
#include "platform/host_file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/dos_state.h"
#include "platform/emulated_dos_names.h"

namespace offsweep {

HostFileFacts LookAtHostFile(std::string_view dosName) {
  HostFileFacts facts;
  const ResolvedName resolved = ResolveDosName(dosName, DosCurrentDirectory());
  // A name that does not resolve leaves every fact false and the size 0.
  if (resolved.Error != 0 || resolved.HostErrno != 0 || !resolved.Exists) return facts;
  const char* path = resolved.HostPath.c_str();
  struct stat info {};
  if (stat(path, &info) != 0) return facts;
  facts.Exists = true;
  facts.Regular = S_ISREG(info.st_mode);
  facts.Size = static_cast<int64_t>(info.st_size);
  // AT_EACCESS tests the effective user, as open does.
  facts.Readable = faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0;
  facts.ReadOnlyAttribute = (info.st_mode & S_IWUSR) == 0;
  // Root passes W_OK even on mode 0444, so the owner's write bit must be set too.
  facts.Writable = !facts.ReadOnlyAttribute && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
  struct statvfs volume {};
  facts.ReadOnlyFileSystem = statvfs(path, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
  return facts;
}

}  // namespace offsweep
