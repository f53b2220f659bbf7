// The screen model: screen memory of 80 x 25 cells, the text window and the cursor, with the
// text-output behaviour of a DOS text screen. Every change is announced to the renderer in use.
#include <algorithm>

#include "platform/screen/screen.h"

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
  if (IsValidWindow(ScreenKit.Model.WindowLeft, ScreenKit.Model.WindowTop,
                    ScreenKit.Model.WindowRight, ScreenKit.Model.WindowBottom)) {
    return {ScreenKit.Model.WindowLeft, ScreenKit.Model.WindowTop, ScreenKit.Model.WindowRight,
            ScreenKit.Model.WindowBottom};
  }
  return {1, 1, ScreenColumns, ScreenRows};
}

void AnnounceChange() {
  const ScreenRenderer* renderer = CurrentScreenRenderer();
  if (renderer != nullptr && renderer->Changed != nullptr) renderer->Changed();
}

void BlankRow(const Window& window, int row) {
  for (int column = window.Left; column <= window.Right; ++column) {
    ScreenKit.Model.Cells[row - 1][column - 1] = ScreenCell{' ', ScreenKit.Model.TextAttr};
  }
}

void ScrollWindowUp(const Window& window) {
  for (int row = window.Top; row < window.Bottom; ++row) {
    for (int column = window.Left; column <= window.Right; ++column) {
      ScreenKit.Model.Cells[row - 1][column - 1] = ScreenKit.Model.Cells[row][column - 1];
    }
  }
  BlankRow(window, window.Bottom);
}

void NextLine(const Window& window) {
  if (ScreenKit.Model.CursorRow < window.Bottom) {
    ++ScreenKit.Model.CursorRow;
  } else {
    ScrollWindowUp(window);
  }
}

}  // namespace

void ResetScreenModel() { ScreenKit.Model = ScreenModel{}; }

void ScreenOutput(std::string_view bytes) {
  if (bytes.empty()) return;
  const Window window = CurrentWindow();
  ScreenKit.Model.CursorColumn =
      std::clamp(ScreenKit.Model.CursorColumn, window.Left, window.Right);
  ScreenKit.Model.CursorRow = std::clamp(ScreenKit.Model.CursorRow, window.Top, window.Bottom);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case CarriageReturn:
        ScreenKit.Model.CursorColumn = window.Left;
        break;
      case LineFeed:
        NextLine(window);
        break;
      case Backspace:
        if (ScreenKit.Model.CursorColumn > window.Left) --ScreenKit.Model.CursorColumn;
        break;
      case Bell:
        break;
      default:
        ScreenKit.Model.Cells[ScreenKit.Model.CursorRow - 1][ScreenKit.Model.CursorColumn - 1] =
            ScreenCell{byte, ScreenKit.Model.TextAttr};
        if (ScreenKit.Model.CursorColumn < window.Right) {
          ++ScreenKit.Model.CursorColumn;
        } else {
          ScreenKit.Model.CursorColumn = window.Left;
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
  ScreenKit.Model.CursorColumn = window.Left;
  ScreenKit.Model.CursorRow = window.Top;
  AnnounceChange();
}

void SetWindow(int left, int top, int right, int bottom) {
  if (!IsValidWindow(left, top, right, bottom)) return;
  ScreenKit.Model.WindowLeft = left;
  ScreenKit.Model.WindowTop = top;
  ScreenKit.Model.WindowRight = right;
  ScreenKit.Model.WindowBottom = bottom;
  ScreenKit.Model.CursorColumn = left;
  ScreenKit.Model.CursorRow = top;
  AnnounceChange();
}

void WriteDirect(std::string_view text, int row, int column, uint8_t attr) {
  if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns || text.empty()) return;
  if (column == 1 && text.size() == static_cast<size_t>(ScreenColumns)) {
    // A whole row, the status rows' case: one loop of a fixed count that the compiler
    // unrolls and widens, with no clipping to work out.
    static_assert(sizeof(ScreenCell) == 2, "a cell is its character byte and its attribute byte");
    auto* cells = reinterpret_cast<uint8_t*>(ScreenKit.Model.Cells[row - 1]);
    const char* chars = text.data();
    for (size_t i = 0; i < static_cast<size_t>(ScreenColumns); ++i) {
      cells[2 * i] = static_cast<uint8_t>(chars[i]);
      cells[2 * i + 1] = attr;
    }
    return AnnounceChange();
  }
  const size_t first =
      static_cast<size_t>(row - 1) * ScreenColumns + static_cast<size_t>(column - 1);
  const size_t room = static_cast<size_t>(ScreenRows) * ScreenColumns - first;
  size_t left = std::min(text.size(), room);
  // Row by row, so that each stretch is one plain loop over one row's cells.
  const char* next = text.data();
  size_t row0 = first / ScreenColumns;
  size_t column0 = first % ScreenColumns;
  while (left > 0) {
    const size_t stretch = std::min(left, static_cast<size_t>(ScreenColumns) - column0);
    ScreenCell* cells = &ScreenKit.Model.Cells[row0][column0];
    for (size_t i = 0; i < stretch; ++i) cells[i] = ScreenCell{static_cast<uint8_t>(next[i]), attr};
    next += stretch;
    left -= stretch;
    ++row0;
    column0 = 0;
  }
  AnnounceChange();
}

}  // namespace offsweep
