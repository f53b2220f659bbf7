// The plain renderer's tests start from a cleared screen model and no exit procedure, and
// leave the silent renderer in place.
#pragma once

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/screen.h"

class PlainRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace offsweep;
    ResetScreenModel();
    RunTime.ExitProc = nullptr;
  }
  void TearDown() override {
    using namespace offsweep;
    SetScreenRenderer(SilentRenderer());
    RunTime.ExitProc = nullptr;
  }
};
