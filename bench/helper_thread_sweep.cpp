// The sweep as offsweep runs it, except that a cold store's files are read whole on a helper
// thread beside the walk instead of before it: the benchmark's measure of what the thread buys.
//
//   offsweep-helper-thread   (run in the store's directory, as offsweep)
#include "platform/dos/host_read_ahead.h"
#include "sweep/program_start.h"

using namespace offsweep;

int main() {
  SetHostFileReading(HostFileReading::OnHelperThread);
  StartAndRunProgram(RunOptions{});
}
