// What the test kit keeps while a test runs: the host fault armed on the host-call table and
// what the disk recorder has seen. One plain record with one instance, named in full at every
// use (Kit.HostFaults.Armed); ArmHostFault / DisarmHostFault and StartDiskRecorder put their
// parts back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/host_faults.h"
#include "testkit/power_cut.h"

namespace testkit {

struct HostFaultState {
  HostFault Armed;
  uint64_t Seen = 0;  // matching calls so far
  bool Fired = false;
  HostCall FiredAt = HostCall::Open;
  int64_t ReportedSpare = -2;  // -2: the host's own answer
};

struct DiskRecorder {
  std::filesystem::path Dir;
  std::map<int, std::string> Names;  // open descriptors by the file's name
  std::vector<DiskOp> Ops;
};

struct TestkitState {
  HostFaultState HostFaults;
  DiskRecorder Recorder;
};
extern TestkitState Kit;

}  // namespace testkit
