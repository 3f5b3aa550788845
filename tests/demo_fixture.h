// Puts the demo and its machine back to the state of program load, so that
// tests in one process can each start the demo afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/heap.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/real6.h"
#include "scene/scene_state.h"

void ResetDemoState();

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDemoState(); }
  void TearDown() override { ResetDemoState(); }
};
