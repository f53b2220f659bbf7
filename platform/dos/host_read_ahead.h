// Help for reading ahead of a caller that knows which parts of a file it will read next: a hint
// to the host, a test of the host's cache, and a read of bytes only looked at to make hints.
// None of these is a DOS call. They go straight to the host file behind a DOS handle, change
// no byte of a file, no kept position and nothing else of the emulated DOS, raise no critical
// error and report no failure; a handle that is not an open host file makes each do nothing.
// They are counted in DosCallCounts (HostHints, HostProbes, HostPeeks, HostFileReads) but never
// traced as DOS calls, so a DOS trace is the same whether or not they are made. A host without
// a cache to help (or without these calls) makes each do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace offsweep {

// Asks the host to start reading `length` bytes at `position` of the handle's file
// (posix_fadvise WILLNEED), so that a later read finds them in the cache. Windows takes no
// such advice: there it does nothing.
void HintHostRead(uint16_t handle, int64_t position, int64_t length);

// Whether the host takes the advice of HintHostRead at all. A host without it (Windows) is
// told nothing, so a caller need not work out what it would have hinted.
bool HostTakesReadHints();

// Whether the byte at `position` of the handle's file is in the host's cache, that is whether
// a read of it would not wait for the disk. False when the host cannot tell.
bool IsInHostCache(uint16_t handle, int64_t position);

// Reads up to `count` bytes at `position` of the handle's file into `buffer` for making hints.
// Returns the count read, or -1 (nothing usable) on any failure.
long PeekHostFile(uint16_t handle, int64_t position, uint8_t* buffer, size_t count);

// The bytes the host could keep in its cache without pushing out other memory (what it reports
// available, within the process's memory limits), or -1 when it cannot tell.
int64_t HostMemoryToSpare();

// The length of the handle's file, or -1.
int64_t HostFileLength(uint16_t handle);

// Brings the first `length` bytes of the handle's file (never more than the file holds) into
// the host's cache in position order, as one sequential read of the file, which a disk serves
// far faster than the same bytes in scattered order. False when the host refused a read:
// what came in stays, nothing else is the worse for it.
bool BringHostFileIn(uint16_t handle, int64_t length);

// How BringHostFileIn works: on the calling thread, which returns once the bytes are in, or on
// a helper thread of its own, which returns at once while the reads go on beside the caller.
enum class HostFileReading { OnCaller, OnHelperThread };
void SetHostFileReading(HostFileReading way);

// For tests: how IsInHostCache answers. Ask is the host's own answer; a test forces one answer
// so that what a caller does with either is exercised whatever the cache holds.
enum class HostCacheAnswer { Ask, AlwaysCached, NeverCached };
void SetHostCacheAnswer(HostCacheAnswer answer);

// For tests: the hints made since StartHintTrace, in order.
struct HostHint {
  uint16_t Handle = 0;
  int64_t Position = 0;
  int64_t Length = 0;
};
void StartHintTrace();
std::vector<HostHint> TakeHintTrace();  // stops tracing and hands over what was recorded

}  // namespace offsweep
