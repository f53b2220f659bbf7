// Host failures for tests: a host-call table that passes every call on to POSIX except one,
// the n-th matching call from arming, which fails with a chosen errno or transfers only half
// of its bytes. It is how a test reaches the emulated DOS's handling of failures that only
// the host can produce (EIO as a read or write fault, a full disk, an interrupted call).
#pragma once

#include <cstdint>
#include <string>

namespace testkit {

enum class HostCall : uint8_t {
  Open,
  Pread,
  Pwrite,
  Fsync,
  Ftruncate,
  Unlink,
  Close,
  Fadvise,
  CacheRead
};

enum class HostFaultKind : uint8_t {
  None,           // nothing fails; the matching calls are only counted
  Errno,          // the call returns -1 with errno = Error (a close still releases its fd)
  ShortTransfer,  // a pread or pwrite moves only half of its bytes (counts only those calls)
};

enum class HintMatching : uint8_t { Ignored, Counted, Only };

struct HostFault {
  uint64_t AtCall = 1;  // the n-th matching host call from now (1 = the next one)
  HostFaultKind Kind = HostFaultKind::None;
  int Error = 0;  // errno of an Errno fault
  // Whether the read-ahead's own calls (posix_fadvise, and the reads of a file read whole)
  // are matching calls: left out (so that a count of the DOS layer's host calls is the same
  // with or without read-ahead), counted among the others, or the only calls that match.
  HintMatching Hints = HintMatching::Ignored;
};

// Puts the failing table in place and arms `fault`; it fires once.
void ArmHostFault(const HostFault& fault);
// Puts the POSIX calls back (and the host's own answer of how much memory it has to spare).
void DisarmHostFault();
// Has the host report `bytes` of memory to spare (-1: it cannot tell) until DisarmHostFault;
// a fault armed meanwhile keeps the report.
void ReportSpareMemory(int64_t bytes);
bool HostFaultFired();
// The call the fault fired at.
HostCall FiredHostCall();
// The matching host calls seen since arming.
uint64_t MatchingHostCalls();

std::string HostCallName(HostCall call);

}  // namespace testkit
