/*
 * Copies argv from its second entry on; empty when argc is at most 1.
 */
#include "platform/host/host_arguments.h"

namespace offsweep {

std::vector<std::string> HostArguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace offsweep
