/*
 * Turns frame counts into a status line and limits how often it is drawn. ProgressMeter keeps the
 * clock and passes finished text to its Show callback, where an empty string means erase. The
 * callback for standard error remembers only the length of its last line.
 */
#include "launcher/progress.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

// 0:19, 12:05 or 2:03:45.
std::string Duration(std::uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                  unsigned(seconds / 60 % 60), unsigned(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
  }
  return text;
}

}  // namespace

std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds) {
  // Whole percent, rounded down, so 100% shows only at the end.
  const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
  std::string line = "frame " + std::to_string(done) + " of " + std::to_string(total) + " (" +
                     std::to_string(percent) + "%)";
  if (seconds > 0 && done > 0) {
    const double rate = double(done) / seconds;
    // For 50 of 200 frames after 2 seconds the rate is 25 and 150 / 25 gives 0:06 left. The test
    // keeps the unsigned difference from wrapping when done exceeds total.
    const double left = double(total > done ? total - done : 0) / rate;
    line += ", " + std::to_string(std::uint64_t(rate + 0.5)) + " frames/s, " +
            Duration(std::uint64_t(std::ceil(left))) + " left";
  }
  return line;
}

ProgressMeter::ProgressMeter(std::uint64_t total, Show show)
    : total_(total), show_(std::move(show)), start_(Clock::now()), shown_(start_) {}

ProgressMeter::~ProgressMeter() { Erase(); }

void ProgressMeter::Update(std::uint64_t done) {
  const Clock::time_point now = Clock::now();
  if (now - shown_ < kRedrawInterval) return;
  shown_ = now;
  visible_ = true;
  show_(ProgressLine(done, total_, std::chrono::duration<double>(now - start_).count()));
}

void ProgressMeter::Erase() {
  // Makes a second call harmless: the destructor erases again after an explicit Erase, and a line
  // never drawn needs no erasing.
  if (!visible_) return;
  visible_ = false;
  show_("");
}

ProgressMeter::Show StandardErrorLine() {
  return [shown = std::size_t(0)](const std::string& line) mutable {
    std::string text = "\r" + line;
    if (line.size() < shown) text.append(shown - line.size(), ' ');
    // The blanks left the cursor after the old text; this returns it to column 0 for whatever is
    // printed next.
    if (line.empty()) text += '\r';
    shown = line.size();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  };
}
