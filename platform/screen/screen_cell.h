// One cell of the 80 x 25 text screen: a CP437 character and its attribute.
#pragma once

#include <cstdint>

namespace offsweep {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

struct ScreenCell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
};

}  // namespace offsweep
