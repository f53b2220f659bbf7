/*
 * Finds SGR escape sequences in raw terminal text and either replays them into a state or looks
 * for a colour number among them. Both public functions go through ForEachSgr, which cuts out each
 * sequence and hands its parsed numbers to a callback. For SgrStateAt the callback updates one
 * SgrState that is carried from row to row, so the rows must come in screen order, top first.
 */
#include "captured_attributes.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace terminaltest {

namespace {

// An empty list yields {0}, as a bare ESC[m means reset; an empty field inside the list also
// becomes 0, so "1;;7" gives 1, 0, 7.
std::vector<int> Parameters(const std::string& list) {
  std::vector<int> params;
  std::istringstream in(list);
  for (std::string one; std::getline(in, one, ';');) params.push_back(std::atoi(one.c_str()));
  if (params.empty()) params.push_back(0);
  return params;
}

// An indexed colour of the 256-colour form as its 16-colour SGR number, or -1 beyond 15.
int FoldIndexed(int index, bool background) {
  if (index < 0 || index > 15) return -1;
  // Index 3 gives 33 and index 11 gives 93; as backgrounds they become 43 and 103.
  const int base = index < 8 ? 30 + index : 90 + index - 8;
  return background ? base + 10 : base;
}

void Apply(SgrState& state, const std::vector<int>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      state = SgrState{};
    } else if (p == 1) {
      state.Bold = true;
    } else if (p == 22) {
      state.Bold = false;
    } else if (p == 7) {
      state.Reverse = true;
    } else if (p == 27) {
      state.Reverse = false;
    } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
      state.Foreground = p;
    } else if (p == 39) {
      state.Foreground = -1;
    } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
      state.Background = p;
    } else if (p == 49) {
      state.Background = -1;
    } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      const int folded = FoldIndexed(params[i + 2], p == 48);
      (p == 38 ? state.Foreground : state.Background) = folded;
      // Steps over the 5 and the index; otherwise the 1 in 38;5;1 would be taken for bold.
      i += 2;
    }
  }
}

// Calls `each` with the parameters of every SGR sequence in `text`, in order.
void ForEachSgr(const std::string& text, const std::function<void(const std::vector<int>&)>& each) {
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';')) {
      ++end;
    }
    // Sequences with another final byte, or with a '?' as in ESC[?1049h, stop the digit scan short
    // of an 'm' and are passed over.
    if (end < text.size() && text[end] == 'm') each(Parameters(text.substr(at + 2, end - at - 2)));
  }
}

}  // namespace

SgrState SgrStateAt(const std::vector<std::string>& escapedRows, size_t row,
                    const std::string& needle) {
  SgrState state;
  auto apply = [&state](const std::vector<int>& params) { Apply(state, params); };
  for (size_t r = 0; r < row && r < escapedRows.size(); ++r) ForEachSgr(escapedRows[r], apply);
  if (row < escapedRows.size()) {
    const std::string& line = escapedRows[row];
    // If the needle is absent, find gives npos and the whole row is applied, so the result is the
    // state at the row's end.
    ForEachSgr(line.substr(0, line.find(needle)), apply);
  }
  return state;
}

bool SetsAnyColour(const std::string& raw) {
  bool found = false;
  ForEachSgr(raw, [&found](const std::vector<int>& params) {
    for (int p : params) {
      // 38 and 48 count because they introduce an extended colour; 39 and 49 only restore the
      // default and do not.
      if ((p >= 30 && p <= 38) || (p >= 40 && p <= 48) || (p >= 90 && p <= 97) ||
          (p >= 100 && p <= 107)) {
        found = true;
      }
    }
  });
  return found;
}

}  // namespace terminaltest
