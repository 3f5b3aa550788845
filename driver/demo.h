// The demo's entry point and its frame, for the launcher and the benchmarks.
#pragma once

// Runs the whole demo: start-up, the frame loop until a key waits, shutdown.
// Returning from it is the program's normal end, exit code 0.
void DemoMain();

// The pieces of DemoMain, in the order it runs them.
void StartUp();
void RunFrame();  // one pass of the frame loop, without the key poll
void AdvanceAngles();  // the frame counter and the three angles, within RunFrame
void ShutDown();
