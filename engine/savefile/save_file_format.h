// The save file's layout: one byte (its value never read), then blocks, each led by a
// 16-bit tag. Tags 1 to 62 are page images, the tag being the page's item count: the key
// number (16 bits), the packed page and its page number (32 bits). Tag 1000 is a header
// image: the entry number k (16 bits, 0 the data file), the 26 bytes of the header, and a
// free-chain link (32 bits). Tag 2000 ends the blocks.
#pragma once

#include <cstdint>

namespace offsweep {

constexpr int SaveTagLength = 2;
constexpr uint16_t SaveTagHeader = 1000;
constexpr uint16_t SaveTagEnd = 2000;
// The byte at offset 0; a save file of this one byte holds no blocks.
constexpr uint8_t SaveHeaderByte = 0;
constexpr int32_t SaveEmptySize = 1;

// A page image block after its tag.
constexpr int SavePageKeyNumberLength = 2;
constexpr int SavePageNumberLength = 4;

// A header block after its tag.
constexpr int SaveHeaderEntryAt = 0;
constexpr int SaveHeaderImageAt = 2;
constexpr int SaveHeaderLinkAt = 28;
constexpr uint16_t SaveHeaderBlockRest = 32;
// A header block's free-chain link when it carries none.
constexpr int32_t SaveNoFreeLink = -2;

}  // namespace offsweep
