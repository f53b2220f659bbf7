// offsweep-store: checks, lists and counts a store without changing a byte of it.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/version_text.h"
#include "platform/host/host_arguments.h"
#include "tools/check_command.h"
#include "tools/command_line.h"
#include "tools/dump_command.h"
#include "tools/output.h"
#include "tools/stats_command.h"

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
  if (line.Version) {
    std::fputs(VersionText("offsweep-store").c_str(), stdout);
    return 0;
  }
  if (line.Help) {
    std::fputs(UsageText(line.Command), stdout);
    return 0;
  }
  switch (line.Command) {
    case StoreCommand::Check:
      return RunCheck(line);
    case StoreCommand::Dump:
      return RunDump(line);
    case StoreCommand::Stats:
      return RunStats(line);
    case StoreCommand::None:
      break;
  }
  return ExitUsage;
}
