// The plain renderer's tests start from a cleared screen model and no exit procedure, and
// leave the silent renderer in place.
#pragma once

#include <gtest/gtest.h>

#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"

class PlainRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offsweep::ResetScreenModel();
    offsweep::RunTime.ExitProc = nullptr;
  }
  void TearDown() override {
    offsweep::SetScreenRenderer(offsweep::SilentRenderer());
    offsweep::RunTime.ExitProc = nullptr;
  }
};
