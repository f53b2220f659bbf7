// The description length bytes of marked entries that lie in another disk sector than the
// characters they come to cover, held back until those characters are on disk. A power cut
// can leave any mix of the sectors written since the last commit: a longer length byte that
// reached the disk ahead of its characters would take in whatever lay past the old
// description, and the next sweep would keep it for good. So the sweep writes the characters,
// commits the data file at the end of a batch of such entries, and only then writes their
// length bytes; the end of the walk commits once more, so that a run that ends has every mark
// on disk. Until its length byte is written an entry keeps its old length, which the next
// sweep completes exactly. (A length byte in the characters' own sector follows them at once:
// the sector reaches the disk whole, with both writes or the first alone.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace offsweep {

// Entries held at most before a batch is committed: memory stays flat on any store (128 KB
// at the most, of which a sweep touches what it holds), and a sweep of a large store makes a
// few commits, not one per entry. Every commit before the last costs a write of the pages
// whose length bytes follow it: on a first sweep of 200,000 entries (some 6,000 held) a batch
// of 16384 makes two commits in all, where one of 2048 made four and took 14% longer.
constexpr size_t HeldLengthLimit = 16384;

struct HeldLength {
  int32_t RecNo = 0;
  uint8_t Length = 0;
};

struct HeldLengths {
  std::array<HeldLength, HeldLengthLimit> Entries{};
  size_t Count = 0;
  size_t Batch = HeldLengthLimit;   // entries held before a commit: the limit, or fewer
  bool WrittenSinceCommit = false;  // a write to the data file that no commit has covered yet
  uint32_t Commits = 0;             // commits this run made, for the benchmark's report
};

// Notes that the entry's description characters have been written (or that nothing else
// will be written for it but its length byte).
void NoteDescriptionWritten();
// Holds the entry's new length byte; a full batch is committed and written at once. False
// when that failed (the outcome holds the code).
bool HoldLengthByte(int32_t recNo, uint8_t length);
// Commits the data file and writes the held length bytes, when any are held. A failed commit
// writes none of them; a failed write stops at it. Either way none stays held, and false.
bool WriteHeldLengths();
// At the end of the walk: the held length bytes, then a commit of everything written since
// the last one. Nothing happens in a run that wrote nothing.
bool FinishHeldLengths();

}  // namespace offsweep
