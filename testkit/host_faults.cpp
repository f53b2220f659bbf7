/*
 * Puts a host-call table in place whose functions ask FailsNow whether to fail, and otherwise pass
 * the call on to the system's table. The armed fault, the count of matching calls and the reported
 * spare memory live in Kit.HostFaults. ArmHostFault resets the count and installs the table;
 * DisarmHostFault takes it away but leaves the results readable.
 */
#include "testkit/host_faults.h"

#include <cerrno>

#include "platform/dos/emulated_dos.h"
#include "platform/host/host_calls.h"
#include "testkit/testkit_state.h"

using namespace offsweep;

namespace testkit {

TestkitState Kit;

namespace {

// CacheRead is left out, so a ShortTransfer fault neither counts nor halves the reads made through
// it.
bool IsTransfer(HostCall call) { return call == HostCall::Pread || call == HostCall::Pwrite; }

// Whether `call` is the one that fails now; counts it when it matches.
bool FailsNow(HostCall call) {
  HostFaultState& faults = Kit.HostFaults;
  // Calls passed over here are not counted: with AtCall 2, an open followed by two preads fires at
  // the second pread.
  if (faults.Armed.Kind == HostFaultKind::ShortTransfer && !IsTransfer(call)) return false;
  if (faults.Armed.Hints == HintMatching::Only && call != HostCall::Fadvise &&
      call != HostCall::CacheRead) {
    return false;
  }
  // Counting goes on after the fault has fired and with Kind None, so a run with None yields the
  // range of AtCall values worth trying. Fired keeps the fault from firing a second time.
  ++faults.Seen;
  if (faults.Armed.Kind == HostFaultKind::None || faults.Fired ||
      faults.Seen != faults.Armed.AtCall) {
    return false;
  }
  faults.Fired = true;
  faults.FiredAt = call;
  return true;
}

// The failing answer of a call that is not a transfer (or an Errno fault of one).
long FailWithErrno() {
  errno = Kit.HostFaults.Armed.Error;
  return -1;
}

int FaultyOpen(const char* path, uint32_t flags) {
  if (FailsNow(HostCall::Open)) return static_cast<int>(FailWithErrno());
  return SystemHostCalls().Open(path, flags);
}

int64_t FaultyPread(int fd, void* buffer, size_t count, int64_t position) {
  if (!FailsNow(HostCall::Pread)) return SystemHostCalls().Pread(fd, buffer, count, position);
  if (Kit.HostFaults.Armed.Kind == HostFaultKind::Errno) return FailWithErrno();
  // Half of the bytes really move, so the file or buffer agrees with the answer: a request for 512
  // moves at most 256, and a request for 1 asks for none.
  return SystemHostCalls().Pread(fd, buffer, count / 2, position);
}

int64_t FaultyPwrite(int fd, const void* buffer, size_t count, int64_t position) {
  if (!FailsNow(HostCall::Pwrite)) return SystemHostCalls().Pwrite(fd, buffer, count, position);
  if (Kit.HostFaults.Armed.Kind == HostFaultKind::Errno) return FailWithErrno();
  return SystemHostCalls().Pwrite(fd, buffer, count / 2, position);
}

int FaultyFsync(int fd) {
  if (FailsNow(HostCall::Fsync)) return static_cast<int>(FailWithErrno());
  return SystemHostCalls().Fsync(fd);
}

int FaultyFtruncate(int fd, int64_t length) {
  if (FailsNow(HostCall::Ftruncate)) return static_cast<int>(FailWithErrno());
  return SystemHostCalls().Ftruncate(fd, length);
}

int FaultyUnlink(const char* path) {
  if (FailsNow(HostCall::Unlink)) return static_cast<int>(FailWithErrno());
  return SystemHostCalls().Unlink(path);
}

// Linux releases the descriptor whatever close answers, EIO and EINTR included.
int FaultyClose(int fd) {
  // The fault is decided before the real close, but errno is set after it, so that the close
  // cannot overwrite the chosen error.
  const bool fails = FailsNow(HostCall::Close);
  const int result = SystemHostCalls().Close(fd);
  return fails ? static_cast<int>(FailWithErrno()) : result;
}

// posix_fadvise reports its failure as its result, not in errno.
int FaultyFadvise(int fd, int64_t position, int64_t length) {
  // The test of Hints has to come before FailsNow, which counts the call as a side effect.
  if (Kit.HostFaults.Armed.Hints != HintMatching::Ignored && FailsNow(HostCall::Fadvise))
    return Kit.HostFaults.Armed.Error;
  return SystemHostCalls().Fadvise(fd, position, length);
}

int64_t FaultyCacheRead(int fd, void* buffer, size_t count, int64_t position) {
  if (Kit.HostFaults.Armed.Hints != HintMatching::Ignored && FailsNow(HostCall::CacheRead)) {
    return FailWithErrno();
  }
  return SystemHostCalls().CacheRead(fd, buffer, count, position);
}

int64_t ReportedMemoryToSpare() {
  // -2 means that no report was set. It is distinct from -1, which is itself a report that the
  // host cannot tell.
  return Kit.HostFaults.ReportedSpare == -2 ? SystemHostCalls().MemoryToSpare()
                                            : Kit.HostFaults.ReportedSpare;
}

// The entries are matched by position, so their order must follow the fields of HostCallTable.
constexpr HostCallTable FaultyTable{
    FaultyOpen,   FaultyPread, FaultyPwrite,  FaultyFsync,     FaultyFtruncate,
    FaultyUnlink, FaultyClose, FaultyFadvise, FaultyCacheRead, ReportedMemoryToSpare};

}  // namespace

void ArmHostFault(const HostFault& fault) {
  Kit.HostFaults.Armed = fault;
  // Seen is already 1 when the first matching call is compared, so an AtCall of 0 would never
  // fire.
  if (Kit.HostFaults.Armed.AtCall == 0) Kit.HostFaults.Armed.AtCall = 1;
  Kit.HostFaults.Seen = 0;
  Kit.HostFaults.Fired = false;
  SetHostCalls(FaultyTable);
}

void DisarmHostFault() {
  // Seen, Fired and FiredAt stay as they are, so a test can ask for them after disarming; the next
  // arming clears the first two.
  Kit.HostFaults.Armed = HostFault{};
  Kit.HostFaults.ReportedSpare = -2;
  ResetHostCalls();
}

void ReportSpareMemory(int64_t bytes) {
  // Negative values all become -1, so a caller's -2 is not mistaken for the mark that no report
  // was set.
  Kit.HostFaults.ReportedSpare = bytes < 0 ? -1 : bytes;
  SetHostCalls(FaultyTable);
}

bool HostFaultFired() { return Kit.HostFaults.Fired; }
HostCall FiredHostCall() { return Kit.HostFaults.FiredAt; }
uint64_t MatchingHostCalls() { return Kit.HostFaults.Seen; }

std::string HostCallName(HostCall call) {
  switch (call) {
    case HostCall::Open:
      return "open";
    case HostCall::Pread:
      return "pread";
    case HostCall::Pwrite:
      return "pwrite";
    case HostCall::Fsync:
      return "fsync";
    case HostCall::Ftruncate:
      return "ftruncate";
    case HostCall::Unlink:
      return "unlink";
    case HostCall::Close:
      return "close";
    case HostCall::Fadvise:
      return "posix_fadvise";
    case HostCall::CacheRead:
      return "cache read";
  }
  return "?";
}

}  // namespace testkit
