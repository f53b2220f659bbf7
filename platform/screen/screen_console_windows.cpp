// The full-screen renderer on the Windows console. Like the terminal renderer on POSIX hosts
// it starts at the first change of the model, repaints at a bounded pace and, at the end,
// gives the console back and leaves the screen's text in it. The run draws on a screen buffer
// of its own, made active for the run, so that the console's own buffer comes back untouched
// at the end. Two ways to draw on it:
//   - virtual-terminal sequences, where the buffer takes them (SetConsoleMode with virtual
//     terminal processing, and a probe that the console acts on them rather than storing
//     them): only the rows that changed, as UTF-16 through WriteConsoleW;
//   - otherwise cell by cell with WriteConsoleOutputW.
// What is drawn is worked out by the host-neutral RepaintSequences and ScreenAsConsoleCells;
// this file only hands it to the console.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/screen/console_cells.h"
#include "platform/screen/terminal_colours.h"
#include "platform/screen/terminal_glyphs.h"
#include "platform/screen/terminal_pacing.h"
#include "platform/screen/terminal_renderer.h"
#include "platform/screen/terminal_sequences.h"

namespace offsweep {

namespace {

// The console modes that turn on control sequences and the delayed wrap at the last column,
// by value, since older headers lack their names.
constexpr DWORD VirtualTerminalProcessing = 0x0004;
constexpr DWORD NoNewlineAutoReturn = 0x0008;

HANDLE StandardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// UTF-8 text as the UTF-16 the console's wide calls take.
std::wstring WideText(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  return wide;
}

// Writes all of `text` to the console; a console that stops taking it ends the write.
void WriteToConsole(HANDLE console, std::string_view text) {
  const std::wstring wide = WideText(text);
  const wchar_t* next = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    const DWORD piece = left > 16384 ? 16384 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteConsoleW(console, next, piece, &written, nullptr) || written == 0) return;
    next += written;
    left -= written;
  }
}

// The console window's size in cells, or the screen's when the console will not say.
ConsoleLook LookOf(HANDLE console) {
  ConsoleLook look;
  look.Colour = ScreenKit.Console.Colour;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console, &info)) {
    look.Rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    look.Columns = info.srWindow.Right - info.srWindow.Left + 1;
  }
  return look;
}

// True when `buffer` acts on control sequences: the mode is taken, and a reset of the
// attributes written at the top left leaves the cursor there (a console that only stores the
// sequence moves it on). A refused buffer gets its mode back; the probe's characters, if any,
// are painted over by the first repaint.
bool TakesSequences(HANDLE buffer) {
  DWORD mode = 0;
  if (!GetConsoleMode(buffer, &mode)) return false;
  const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | VirtualTerminalProcessing;
  if (!SetConsoleMode(buffer, wanted | NoNewlineAutoReturn) && !SetConsoleMode(buffer, wanted)) {
    return false;
  }
  SetConsoleCursorPosition(buffer, COORD{0, 0});
  WriteToConsole(buffer, "\x1b[0m");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer, &info) && info.dwCursorPosition.X == 0 &&
      info.dwCursorPosition.Y == 0) {
    return true;
  }
  SetConsoleMode(buffer, mode);
  return false;
}

// The run's own screen buffer, made active; nullptr when the console gives none.
HANDLE MakeActiveBuffer() {
  HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return nullptr;
  if (!SetConsoleActiveScreenBuffer(buffer)) {
    CloseHandle(buffer);
    return nullptr;
  }
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(buffer, &cursor)) {
    cursor.bVisible = FALSE;
    SetConsoleCursorInfo(buffer, &cursor);
  }
  return buffer;
}

void StopConsole();

bool StartConsole() {
  if (ScreenKit.Console.Started) return true;
  if (ScreenKit.Console.StartFailed || ScreenKit.Console.Stopped) return false;
  ScreenKit.Console.Output = StandardOutput();
  ScreenKit.Console.Colour = !NoColourAsked();
  // What the program wrote through the run time before the first paint must reach the
  // console before the screen covers it.
  std::fflush(stdout);
  if (IsConsole(ScreenKit.Console.Output)) ScreenKit.Console.Buffer = MakeActiveBuffer();
  if (ScreenKit.Console.Buffer == nullptr) {
    ScreenKit.Console.StartFailed = true;
    return false;
  }
  if (TakesSequences(ScreenKit.Console.Buffer)) {
    ScreenKit.Console.Way = ConsoleWay::Sequences;
    WriteToConsole(ScreenKit.Console.Buffer, ConsoleStartSequences());
  } else {
    ScreenKit.Console.Way = ConsoleWay::CellBuffer;
  }
  ScreenKit.Console.Started = true;
  // A run that ends without the kit's exit procedure must still get its console back.
  std::atexit(StopConsole);
  return true;
}

void PaintCells() {
  const ConsoleLook look = LookOf(ScreenKit.Console.Buffer);
  ConsoleCell cells[ScreenRows * ScreenColumns];
  if (ScreenAsConsoleCells(ScreenKit.Model, look, cells) == 0) return;
  const SHORT rows = static_cast<SHORT>(ShownRows(look));
  const SHORT columns = static_cast<SHORT>(ShownColumns(look));
  CHAR_INFO shown[ScreenRows * ScreenColumns];
  for (int i = 0; i < rows * columns; ++i) {
    shown[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].Char);
    shown[i].Attributes = cells[i].Attributes;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(ScreenKit.Console.Buffer, &info);
  SMALL_RECT area{info.srWindow.Left, info.srWindow.Top,
                  static_cast<SHORT>(info.srWindow.Left + columns - 1),
                  static_cast<SHORT>(info.srWindow.Top + rows - 1)};
  WriteConsoleOutputW(ScreenKit.Console.Buffer, shown, COORD{columns, rows}, COORD{0, 0}, &area);
}

void PaintNow() {
  if (ScreenKit.Console.Way == ConsoleWay::Sequences) {
    const std::string text = RepaintSequences(ScreenKit.Model, ScreenKit.Console.Frame,
                                              LookOf(ScreenKit.Console.Buffer));
    WriteToConsole(ScreenKit.Console.Buffer, text);
  } else if (ScreenKit.Console.Way == ConsoleWay::CellBuffer) {
    PaintCells();
  }
  NoteRepaint(ScreenKit.Console.Pacer, MonotonicNowNs());
}

void ScreenChanged() {
  if (ScreenKit.Console.Stopped) return;
  if (!NoteScreenChange(ScreenKit.Console.Pacer, MonotonicNowNs())) return;
  if (StartConsole()) PaintNow();
}

void OutputShown(std::string_view bytes) {
  // Text written after the console was given back still reaches the user, as plain text.
  if (ScreenKit.Console.Stopped) {
    PlainRenderer()->Output(bytes);
    return;
  }
  ScreenChanged();
}

void StopConsole() {
  if (ScreenKit.Console.Stopped) return;
  ScreenKit.Console.Stopped = true;
  if (ScreenKit.Console.Started) {
    PaintNow();
    if (ScreenKit.Console.Way == ConsoleWay::Sequences) {
      WriteToConsole(ScreenKit.Console.Buffer, ConsoleStopSequences());
    }
    SetConsoleActiveScreenBuffer(ScreenKit.Console.Output);
    CloseHandle(ScreenKit.Console.Buffer);
    ScreenKit.Console.Buffer = nullptr;
    ScreenKit.Console.Started = false;
  }
  // The console's own screen is back: the screen's text stays readable in it.
  std::fflush(stdout);
  const HANDLE output = StandardOutput();
  const std::string text = ScreenTextForShell(ScreenKit.Model, true);
  if (IsConsole(output)) {
    WriteToConsole(output, text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

const ScreenRenderer Renderer = {OutputShown, ScreenChanged, StopConsole};

}  // namespace

bool TerminalUsable() { return IsConsole(StandardOutput()); }

const ScreenRenderer* TerminalRenderer() { return &Renderer; }

}  // namespace offsweep
