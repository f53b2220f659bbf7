// Fuzz target: the store tool's check, dump (along key 2, and of all records) and stats on
// four host files taken from raw input bytes. Whatever the files hold, none of the commands
// may crash, change a byte of any file, end with another code than those of a finished
// command (0, 1, or 3 for a store that cannot be read), or need more DOS calls than the
// files can explain.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/host_files.h"
#include "fuzz/program_host.h"
#include "testkit/test_environment.h"
#include "tools/check_command.h"
#include "tools/command_line.h"
#include "tools/dump_command.h"
#include "tools/stats_command.h"

using namespace offsweep;

namespace {

struct ToolCommand {
  std::vector<std::string> Args;
  int (*Run)(const StoreCommandLine& line);
};

const ToolCommand Commands[] = {
    {{"check"}, RunCheck},
    {{"dump"}, RunDump},
    {{"dump", "--all-records", "--format=json"}, RunDump},
    {{"stats"}, RunStats},
};

void CheckSame(const char* name, const std::optional<fuzz::Bytes>& before,
               const std::optional<fuzz::Bytes>& after, const std::string& command) {
  if (before != after) fuzz::ReportFinding(command + " changed " + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::HostFiles before = fuzz::SplitHostFiles(data, size);
  fuzz::PrepareFuzzProcess();
  testkit::TestEnvironment env;
  fuzz::LayOutHostFiles(env, before);
  const uint64_t budget = fuzz::DosCallBudget(before);
  for (const ToolCommand& command : Commands) {
    std::vector<std::string> args = command.Args;
    args.push_back(env.Dir());
    const StoreCommandLine line = ParseCommandLine(args);
    if (!line.Error.empty()) fuzz::ReportFinding("usage error: " + line.Error);
    env.ResetState();
    fuzz::ArmDosCallBudget(budget);
    const int code = command.Run(line);
    fuzz::CheckDosCallBudget(budget);
    const std::string what = args[0] + (args.size() > 2 ? " " + args[1] : "");
    if (code != 0 && code != 1 && code != 3) {
      fuzz::ReportFinding(what + " ended with " + std::to_string(code));
    }
    const fuzz::HostFiles after = fuzz::TakeHostFiles(env);
    CheckSame("ALLFILES.DAT", before.Data, after.Data, what);
    CheckSame("ALLFILES.IX", before.Index, after.Index, what);
    CheckSame("ALLFILES.DIA", before.Save, after.Save, what);
    CheckSame("FILEAREA.DAT", before.AreaFile, after.AreaFile, what);
  }
  return 0;
}
