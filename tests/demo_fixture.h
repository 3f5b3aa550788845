// Puts the demo and its machine back to the state of program load, so that
// tests in one process can each start the demo afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/scene_state.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/real6.h"

void ResetDemoState();

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDemoState(); }
  void TearDown() override { ResetDemoState(); }
};

inline std::string Hex(Real6 r) {
  char text[13];
  Real6Hex(r, text);
  return text;
}
