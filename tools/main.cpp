// offsweep-store: checks, lists and counts a store without changing a byte of it, and takes
// back the off-line mark of entries that are on line again (unmark).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/info_output.h"
#include "cli/version_text.h"
#include "platform/host/host_arguments.h"
#include "tools/check_command.h"
#include "tools/command_line.h"
#include "tools/dump_command.h"
#include "tools/output.h"
#include "tools/stats_command.h"
#include "tools/unmark_command.h"

namespace offsweep {

namespace {

constexpr int ExitUsage = 2;

}  // namespace

}  // namespace offsweep

using namespace offsweep;

int main(int argc, char** argv) {
  std::vector<std::string> args = HostArguments(argc, argv);
  const StoreCommandLine line = ParseCommandLine(args);
  if (!line.Error.empty()) {
    ReportError(args.empty() ? "" : args[0], line.Error);
    std::fputs(UsageText(line.Command), stderr);
    return ExitUsage;
  }
  if (line.Version) return WriteInfoText("offsweep-store", VersionText("offsweep-store"));
  if (line.Help) return WriteInfoText("offsweep-store", UsageText(line.Command));
  switch (line.Command) {
    case StoreCommand::Check:
      return RunCheck(line);
    case StoreCommand::Dump:
      return RunDump(line);
    case StoreCommand::Stats:
      return RunStats(line);
    case StoreCommand::Unmark:
      return RunUnmark(line);
    case StoreCommand::None:
      break;
  }
  return ExitUsage;
}
