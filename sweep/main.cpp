// The program's entry: the command line is read before anything is touched (a refusal ends
// the program with exit code 2), -C's directories are entered, then every part starts in
// order and the run begins.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/info_output.h"
#include "cli/version_text.h"
#include "platform/host/host_arguments.h"
#include "platform/host/host_files.h"
#include "platform/host/host_text_output.h"
#include "sweep/command_line.h"
#include "sweep/exit_status.h"
#include "sweep/help_text.h"
#include "sweep/program_start.h"

using namespace offsweep;

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = HostArguments(argc, argv);
  const CommandLine line =
      ReadCommandLine(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  switch (line.Action) {
    case CommandAction::ShowHelp:
      return WriteInfoText("offsweep", HelpText);
    case CommandAction::ShowVersion:
      return WriteInfoText("offsweep", VersionText("offsweep"));
    case CommandAction::Refuse:
      WriteStandardText(stderr, "offsweep: " + line.Complaint +
                                    "\nTry 'offsweep --help' for more information.\n");
      return static_cast<int>(RunOutcome::Usage);
    case CommandAction::Run:
      break;
  }
  // Each directory is entered from the one before, as make -C and git -C do.
  for (const std::string& dir : line.Directories) {
    if (const int error = EnterDirectory(dir); error != 0) {
      WriteStandardText(stderr, "offsweep: cannot change to directory '" + dir +
                                    "': " + std::strerror(error) + "\n");
      return static_cast<int>(RunOutcome::Usage);
    }
  }

  StartAndRunProgram(line.Options);
}
