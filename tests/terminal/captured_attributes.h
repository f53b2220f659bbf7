// Reading the attributes back out of terminal output: the SGR state that a row of
// `tmux capture-pane -e` is drawn with, and whether raw output sets any colour.
#pragma once

#include <string>
#include <vector>

namespace terminaltest {

// Colours as SGR numbers: 30-37 / 90-97 foreground, 40-47 / 100-107 background (256-colour
// forms of the first 16 colours are folded onto these); -1 = the terminal's default.
struct SgrState {
  int Foreground = -1;
  int Background = -1;
  bool Bold = false;
  bool Reverse = false;
};

// The state in force where `needle` first appears in row `row` of an escaped capture; the
// escapes of the rows above carry over, as capture-pane emits only changes.
SgrState SgrStateAt(const std::vector<std::string>& escapedRows, size_t row,
                    const std::string& needle);

// True when `raw` sets a foreground or background colour anywhere.
bool SetsAnyColour(const std::string& raw);

}  // namespace terminaltest
