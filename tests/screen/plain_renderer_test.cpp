#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"
#include "platform/screen/text_output.h"
#include "tests/screen/plain_renderer_fixture.h"

using namespace offsweep;

namespace {

// Runs `body` with standard output sent to a file and returns what reached the file.
std::string CaptureStdout(const std::function<void()>& body) {
  std::string path = (std::filesystem::temp_directory_path() / "offsweep-stdout-XXXXXX").string();
  const int file = mkstemp(path.data());
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  body();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(file);
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return text;
}

TEST_F(PlainRendererTest, WritesTheTextAloneWithNewlineLineEnds) {
  const std::string shown = CaptureStdout([] {
    SetScreenRenderer(PlainRenderer());
    ClearWindow();
    SetWindow(1, 2, 80, 25);
    WriteText("Error:  ");
    WriteLine("10000");
    WriteDirect(" Processing:  A.ZIP ", 23, 1, 0x1E);
    WriteText("a\rb\bc\a");  // a CR on its own stays, as do the other bytes
    WriteText("half\r");     // a line end split across two writes is still one line end
    WriteText("\nnext \xFE");
    ClearWindow();
    WriteText("last\r");
    PlainRenderer()->Stop();
  });
  // The output ends with a line end even when the text does not.
  EXPECT_EQ(shown,
            "Error:  10000\na\rb\bc\ahalf\nnext \xFE"
            "last\r\n");
}

TEST_F(PlainRendererTest, SilentRendererShowsNothing) {
  const std::string shown = CaptureStdout([] {
    SetScreenRenderer(SilentRenderer());
    WriteLine("hidden");
    SilentRenderer()->Stop();
  });
  EXPECT_EQ(shown, "");
  EXPECT_EQ(ScreenKit.Model.Cells[0][0].Char, 'h');
}

std::string Order;
ExitProcedure KeptByEarlierUnit = nullptr;
void EarlierUnitExit() {
  Order += "earlier";
  RunTime.ExitProc = KeptByEarlierUnit;
}

// Standard output is a file here, so the kit picks the plain renderer; its exit procedure
// flushes the output, gives Ctrl-Break back and hands over to the unit started before it.
TEST_F(PlainRendererTest, ScreenKitChainsItsExitBeforeEarlierUnits) {
  Order.clear();
  KeptByEarlierUnit = RunTime.ExitProc;
  RunTime.ExitProc = EarlierUnitExit;
  const std::string shown = CaptureStdout([] {
    StartScreenKit();
    StartScreenKit();  // a second start does not chain the kit twice
    EXPECT_EQ(CurrentScreenRenderer(), PlainRenderer());
    SetCheckBreak(false);
    WriteText("done\r");
    RunExitProcedures();
  });
  EXPECT_EQ(shown, "done\r\n");
  EXPECT_EQ(Order, "earlier");
  EXPECT_EQ(RunTime.ExitProc, nullptr);
  EXPECT_TRUE(ScreenKit.Model.CheckBreak);
}

}  // namespace
