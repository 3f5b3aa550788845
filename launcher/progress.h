// A one-line display of how far a run with a known end has come, for a
// terminal: frames done, percent, frames a second and the time left, drawn
// again a few times a second in place of itself and erased at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// "frame 123456 of 917625 (13%), 41234 frames/s, 0:19 left"; the rate and
// the time left once `seconds` have passed.
std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds);

class ProgressMeter {
 public:
  // Shows `line` in place of the line shown before; "" erases it.
  using Show = std::function<void(const std::string& line)>;

  ProgressMeter(std::uint64_t total, Show show);
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // `done` frames of the total are done: shown when a quarter of a second has
  // passed since the line was last drawn (the first time after a quarter).
  void Update(std::uint64_t done);
  void Erase();

 private:
  using Clock = std::chrono::steady_clock;
  std::uint64_t total_;
  Show show_;
  Clock::time_point start_, shown_;
  bool visible_ = false;
};

// Shows the line on standard error, in place of the one before: a carriage
// return, the line, and spaces over what is left of the longer one before.
ProgressMeter::Show StandardErrorLine();
