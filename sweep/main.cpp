// The program's entry: the command line is read before anything is touched (a refusal ends
// the program with exit code 2), -C's directories are entered, then every part starts in
// order and the run begins.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_files.h"
#include "sweep/command_line.h"
#include "sweep/exit_status.h"
#include "sweep/help_text.h"
#include "sweep/program_start.h"
#include "cli/info_output.h"
#include "cli/version_text.h"

using namespace offsweep;

int main(int argc, char** argv) {
  const CommandLine line = ReadCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
  switch (line.Action) {
    case CommandAction::ShowHelp:
      return WriteInfoText("offsweep", HelpText);
    case CommandAction::ShowVersion:
      return WriteInfoText("offsweep", VersionText("offsweep"));
    case CommandAction::Refuse:
      std::fprintf(stderr, "offsweep: %s\nTry 'offsweep --help' for more information.\n",
                   line.Complaint.c_str());
      return static_cast<int>(RunOutcome::Usage);
    case CommandAction::Run:
      break;
  }
  // Each directory is entered from the one before, as make -C and git -C do.
  for (const std::string& dir : line.Directories) {
    if (const int error = EnterDirectory(dir); error != 0) {
      std::fprintf(stderr, "offsweep: cannot change to directory '%s': %s\n", dir.c_str(),
                   std::strerror(error));
      return static_cast<int>(RunOutcome::Usage);
    }
  }

  StartAndRunProgram(line.Options);
}
