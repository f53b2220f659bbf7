// The screen model: screen memory of 80 x 25 cells, the text window and the cursor, with the
// text-output behaviour of a DOS text screen. Every change is announced to the renderer in use.
#include <algorithm>

#include "platform/screen.h"

namespace offsweep {

namespace {

constexpr uint8_t Backspace = 8;
constexpr uint8_t Bell = 7;
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;

struct Window {
  int Left, Top, Right, Bottom;
};

bool IsValidWindow(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= ScreenColumns && bottom <= ScreenRows && left <= right &&
         top <= bottom;
}

// The window as the model holds it; fields set to nonsense from outside count as the whole
// screen, so that no output can land outside screen memory.
Window CurrentWindow() {
  if (IsValidWindow(Screen.WindowLeft, Screen.WindowTop, Screen.WindowRight, Screen.WindowBottom)) {
    return {Screen.WindowLeft, Screen.WindowTop, Screen.WindowRight, Screen.WindowBottom};
  }
  return {1, 1, ScreenColumns, ScreenRows};
}

void AnnounceChange() {
  const ScreenRenderer* renderer = CurrentScreenRenderer();
  if (renderer != nullptr && renderer->Changed != nullptr) renderer->Changed();
}

void BlankRow(const Window& window, int row) {
  for (int column = window.Left; column <= window.Right; ++column) {
    Screen.Cells[row - 1][column - 1] = ScreenCell{' ', Screen.TextAttr};
  }
}

void ScrollWindowUp(const Window& window) {
  for (int row = window.Top; row < window.Bottom; ++row) {
    for (int column = window.Left; column <= window.Right; ++column) {
      Screen.Cells[row - 1][column - 1] = Screen.Cells[row][column - 1];
    }
  }
  BlankRow(window, window.Bottom);
}

void NextLine(const Window& window) {
  if (Screen.CursorRow < window.Bottom) {
    ++Screen.CursorRow;
  } else {
    ScrollWindowUp(window);
  }
}

}  // namespace

void ResetScreenModel() { Screen = ScreenModel{}; }

void ScreenOutput(std::string_view bytes) {
  if (bytes.empty()) return;
  const Window window = CurrentWindow();
  Screen.CursorColumn = std::clamp(Screen.CursorColumn, window.Left, window.Right);
  Screen.CursorRow = std::clamp(Screen.CursorRow, window.Top, window.Bottom);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case CarriageReturn:
        Screen.CursorColumn = window.Left;
        break;
      case LineFeed:
        NextLine(window);
        break;
      case Backspace:
        if (Screen.CursorColumn > window.Left) --Screen.CursorColumn;
        break;
      case Bell:
        break;
      default:
        Screen.Cells[Screen.CursorRow - 1][Screen.CursorColumn - 1] = ScreenCell{byte, Screen.TextAttr};
        if (Screen.CursorColumn < window.Right) {
          ++Screen.CursorColumn;
        } else {
          Screen.CursorColumn = window.Left;
          NextLine(window);
        }
        break;
    }
  }
  AnnounceChange();
}

void ClearWindow() {
  const Window window = CurrentWindow();
  for (int row = window.Top; row <= window.Bottom; ++row) BlankRow(window, row);
  Screen.CursorColumn = window.Left;
  Screen.CursorRow = window.Top;
  AnnounceChange();
}

void SetWindow(int left, int top, int right, int bottom) {
  if (!IsValidWindow(left, top, right, bottom)) return;
  Screen.WindowLeft = left;
  Screen.WindowTop = top;
  Screen.WindowRight = right;
  Screen.WindowBottom = bottom;
  Screen.CursorColumn = left;
  Screen.CursorRow = top;
  AnnounceChange();
}

void WriteDirect(std::string_view text, int row, int column, uint8_t attr) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns || text.empty()) return;
  if (column == 1 && text.size() == static_cast<size_t>(ScreenColumns)) {
    // A whole row, the status rows' case: one loop of a fixed count that the compiler
    // unrolls and widens, with no clipping to work out.
    static_assert(sizeof(ScreenCell) == 2, "a cell is its character byte and its attribute byte");
    auto* cells = reinterpret_cast<uint8_t*>(Screen.Cells[row - 1]);
    const char* chars = text.data();
    for (size_t i = 0; i < static_cast<size_t>(ScreenColumns); ++i) {
      cells[2 * i] = static_cast<uint8_t>(chars[i]);
      cells[2 * i + 1] = attr;
    }
    return AnnounceChange();
  }
  const size_t first = static_cast<size_t>(row - 1) * ScreenColumns + static_cast<size_t>(column - 1);
  const size_t room = static_cast<size_t>(ScreenRows) * ScreenColumns - first;
  size_t left = std::min(text.size(), room);
  // Row by row, so that each stretch is one plain loop over one row's cells.
  const char* next = text.data();
  size_t row0 = first / ScreenColumns;
  size_t column0 = first % ScreenColumns;
  while (left > 0) {
    const size_t stretch = std::min(left, static_cast<size_t>(ScreenColumns) - column0);
    ScreenCell* cells = &Screen.Cells[row0][column0];
    for (size_t i = 0; i < stretch; ++i) cells[i] = ScreenCell{static_cast<uint8_t>(next[i]), attr};
    next += stretch;
    left -= stretch;
    ++row0;
    column0 = 0;
  }
  AnnounceChange();
}

}  // namespace offsweep
