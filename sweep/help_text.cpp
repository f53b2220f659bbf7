/*
 * Holds the whole help output as one constant text, which main writes to standard output for
 * --help before any directory is entered.
 */
#include "sweep/help_text.h"

namespace offsweep {

// The adjacent literals join into one string with nothing between them, so each line has to carry
// its own \n, and quotes inside the text need a backslash. The view points at the literal, which
// lives as long as the program, and knows its length, so it can be written by size. The exit codes
// listed here repeat the values of RunOutcome and have to change with them.
const std::string_view HelpText =
    "Usage: offsweep [OPTION]...\n"
    "Mark every off-line file of a bulletin-board host's file list: the last twelve\n"
    "characters of its description become \"< OFFFLINE >\". Run it in the directory\n"
    "that holds ALLFILES.DAT and ALLFILES.IX, with FILEAREA.DAT in the parent\n"
    "directory. It walks the list by area and name and writes each entry that it\n"
    "marks back in place. Back up the store first.\n"
    "\n"
    "  -C, --directory=DIR  run as if started in DIR (the store's directory)\n"
    "  -n, --dry-run        change nothing: list the entries a sweep would newly mark\n"
    "                         (area, name, description before and after), then the\n"
    "                         summary\n"
    "  -v, --summary        after the sweep, write a summary on standard error\n"
    "      --exit-status    exit with a code that tells how the run ended (below)\n"
    "  -h, --help           display this help and exit\n"
    "  -V, --version        output version information and exit\n"
    "\n"
    "Only one sweep runs on a store at a time; a second one is refused.\n"
    "\n"
    "Exit status with --exit-status:\n"
    "  0  the walk reached its end (the end of the list, or an area that fell back)\n"
    "  1  an engine error stopped the walk early\n"
    "  2  a usage error (also without --exit-status)\n"
    "  3  a file missing, the store not openable, in use or of another record\n"
    "     length, or the engine not started\n"
    "  4  a signal (SIGTERM, SIGHUP) interrupted the sweep\n"
    "Without --exit-status the exit status is 0, usage errors aside.\n";

}  // namespace offsweep
