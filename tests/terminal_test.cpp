// The program with standard error on a terminal (a pseudo-terminal): the
// progress line of a run whose end is known, drawn in place and erased at the
// end, and none where the end is unknown or --no-progress is given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/process.h"

namespace {

// A pseudo-terminal whose far side a child's standard error opens by name;
// Read() takes what the child wrote there.
class Terminal {
 public:
  Terminal() {
    termios raw{};
    cfmakeraw(&raw);  // what the program writes arrives as it is
    if (openpty(&master_, &slave_, name_, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    close(master_);
    close(slave_);  // kept open so that the master keeps what was written
  }
  std::string Name() const { return name_; }
  std::string Read() const {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    return text;
  }

 private:
  int master_ = -1, slave_ = -1;
  char name_[256] = {};
};

ProcessOptions ErrorOn(const Terminal& terminal) {
  ProcessOptions options;
  options.err = {Stream::kFile, terminal.Name()};
  return options;
}

TEST(TerminalProgress, DrawnInPlaceAndErasedWhenTheEndIsKnown) {
  // 40 frames at 50 a second take 0.8 s, two epochs some 2 s: time for the
  // line to be drawn.
  const struct {
    std::vector<std::string> args;
    std::string total;
  } cases[] = {{{"--headless", "--frames", "40", "--fps", "50"}, "40"}, {{"--verify=2"}, "65657"}};
  for (const auto& c : cases) {
    Terminal terminal;
    std::vector<std::string> argv = {TORUSDEMO_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv, ErrorOn(terminal));
    ASSERT_EQ(r.exitCode, 0);
    const std::string shown = terminal.Read();
    // Each drawing starts with a carriage return; the last one erases.
    const std::regex line("\\rframe \\d+ of " + c.total + " \\(\\d+%\\), \\d+ frames/s, \\d+:\\d\\d left *");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(shown, match, line)) << shown;
    const std::size_t last = shown.rfind('\r', shown.size() - 2);
    ASSERT_NE(last, std::string::npos);
    const std::string erased = shown.substr(last);
    EXPECT_TRUE(std::regex_match(erased, std::regex("\\r +\\r"))) << erased;
  }
}

TEST(TerminalProgress, NoneWithoutAKnownEndOrWithNoProgress) {
  const std::vector<std::vector<std::string>> cases = {
      {"--headless", "--frames", "40", "--fps", "50", "--no-progress"},
      {"--verify=1", "--no-progress"},
  };
  for (const auto& args : cases) {
    Terminal terminal;
    std::vector<std::string> argv = {TORUSDEMO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(argv, ErrorOn(terminal));
    EXPECT_EQ(r.exitCode, 0) << args.back();
    EXPECT_EQ(terminal.Read(), "") << args.back();
  }
  // A run that only a signal ends has no end to count down to.
  Terminal terminal;
  ChildProcess child({TORUSDEMO_BINARY, "--headless", "--fps", "50"}, ErrorOn(terminal));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait().exitCode, 128 + SIGINT);
  EXPECT_EQ(terminal.Read(), "");
}

TEST(TerminalProgress, VerifyStoppedBySignalSaysHowFarItCame) {
  Terminal terminal;
  ChildProcess child({TORUSDEMO_BINARY, "--verify"}, ErrorOn(terminal));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  child.Signal(SIGINT);
  const ProcessResult r = child.Wait();
  EXPECT_EQ(r.exitCode, 128 + SIGINT);
  EXPECT_TRUE(std::regex_match(r.out, std::regex("stopped early: \\d+ of 1801 frames checked, every one exact\\n")))
      << r.out;
  const std::string shown = terminal.Read();
  EXPECT_TRUE(std::regex_search(shown, std::regex("^\\rframe \\d+ of 917625 \\(\\d+%\\)"))) << shown;
  EXPECT_EQ(shown.back(), '\r') << "the line is erased";
}

}  // namespace
