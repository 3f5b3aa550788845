// Signals, FIFOs and full disks during a run of the real program: every
// requested file complete or the old one kept, and no temporary left.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fast/stages.h"
#include "host/colour.h"
#include "tests/png_reader.h"
#include "tests/process.h"
#include "tests/launcher_support.h"

namespace hostile {

using namespace std::chrono_literals;

// Polls until `path` exists (false after 20 s).
bool AwaitFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(LauncherHostile, AStopSignalEndsTheRunAfterTheFrameWithEveryFileComplete) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    // No frame limit: the signal alone ends the run.
    ChildProcess demo({kBinary, "--headless", "--capture", dir / "f%06d.png", "--dump-state", dir / "s%06d.json",
                       "--gif", dir / "g.gif"});
    ASSERT_TRUE(AwaitFile(dir / "s000003.json"));
    demo.Signal(signal);
    const ProcessResult r = demo.Wait();
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    ExpectNoTemporary(dir.path());
    // Each frame in the GIF has its PNG and its state, and each is whole.
    const int frames = GifImages(dir / "g.gif");
    ASSERT_GE(frames, 3);
    std::vector<std::string> expected = {"g.gif"};
    char name[32];
    for (int k = 1; k <= frames; ++k) {
      std::snprintf(name, sizeof name, "f%06d.png", k);
      expected.push_back(name);
      std::snprintf(name, sizeof name, "s%06d.json", k);
      expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(AllFiles(dir.path()), expected);
    // The last of each, written as the signal came, is whole too.
    EXPECT_TRUE(ReadPng(dir / expected[std::size_t(frames) - 1]).ok);
    EXPECT_NO_THROW(nlohmann::json::parse(ReadAll(dir / name)));
  }
}

TEST(LauncherHostile, ASecondSignalEndsAtOnceAndStillRemovesTheTemporaries) {
  ScratchDir dir;
  // Frame 2's capture is a FIFO nobody reads: the run hangs there with the
  // GIF's temporary open, and the first signal cannot end it.
  ASSERT_EQ(mkfifo((dir / "f2").c_str(), 0644), 0);
  ChildProcess demo({kBinary, "--headless", "--capture", dir / "f%d", "--gif", dir / "g.gif"});
  ASSERT_TRUE(AwaitFile(dir / "f1"));
  std::this_thread::sleep_for(100ms);
  demo.Signal(SIGINT);
  std::this_thread::sleep_for(100ms);
  demo.Signal(SIGINT);
  EXPECT_EQ(demo.Wait().exitCode, 128 + SIGINT);
  EXPECT_EQ(AllFiles(dir.path()), (std::vector<std::string>{"f1", "f2"}));
}

TEST(LauncherHostile, OtherSignalsEndAtOnceWithoutATemporary) {
  for (const int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    // The GIF's temporary stays open for the whole run; no core file is made.
    ChildProcess demo({"/bin/sh", "-c",
                       Expand("ulimit -c 0 && exec $BIN --headless --capture $D/f%06d.png --gif $D/g.gif", dir)});
    ASSERT_TRUE(AwaitFile(dir / "f000003.png"));
    demo.Signal(signal);
    EXPECT_EQ(demo.Wait().exitCode, 128 + signal);
    ExpectNoTemporary(dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir / "g.gif"));  // not completed: no stop was asked for
  }
}

// A signal at any moment of a run that makes a temporary every frame: one
// that came between a temporary's making and its registration left it behind.
TEST(LauncherHostile, ASignalAtAnyMomentLeavesNoTemporary) {
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    ScratchDir dir;
    ChildProcess demo({"/bin/sh", "-c", Expand("ulimit -c 0 && exec $BIN --headless --capture $D/f%06d.png", dir)});
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + 7 * run % 60));
    demo.Signal(SIGUSR1);
    demo.Wait();
    ExpectNoTemporary(dir.path());
  }
}

TEST(LauncherHostile, AFifoNamedAsACaptureReceivesThePng) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "p1").c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] { received = ReadAll(dir / "p1"); });
  const ProcessResult r = RunDemo({"--headless", "--frames", "1", "--capture", dir / "p%d"});
  // Should the program have replaced the FIFO instead, the reader still waits
  // for a writer: this one releases it.
  const int writer = open((dir / "p1").c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) close(writer);
  reader.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(received.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(AllFiles(dir.path()), std::vector<std::string>{"p1"});
}

// A disk that fills, a read-only one, and an immutable file, on a small tmpfs.
TEST(LauncherHostile, FullAndReadOnlyDisksKeepWhatIsThere) {
  ScratchDir dir;
  SmallDisk disk(dir / "disk", "600k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string on = dir / "disk";
  ProcessResult r = RunDemo({"--headless", "--frames", "1000", "--capture", on + "/f%04d.png", "--dump-state",
                             on + "/s%04d.json", "--gif", on + "/g.gif"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  ExpectNoTemporary(on);
  const std::vector<std::string> files = AllFiles(on);
  EXPECT_GE(files.size(), 2u);
  for (const std::string& name : files) {
    EXPECT_NE(name, "g.gif");
    if (name.back() == 'g') {
      EXPECT_TRUE(ReadPng(on + "/" + name).ok) << name;
    } else {
      EXPECT_NO_THROW(nlohmann::json::parse(ReadAll(on + "/" + name))) << name;
    }
  }

  // An immutable file and a read-only disk: the old file stays as it was.
  for (const std::string& name : files) std::filesystem::remove(on + "/" + name);
  WriteFile(on + "/old.gif", "old\n");
  int flags = FS_IMMUTABLE_FL;
  const int fd = open((on + "/old.gif").c_str(), O_RDONLY);
  const bool immutable = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  if (immutable) {
    r = RunDemo({"--headless", "--frames", "2", "--gif", on + "/old.gif"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write " + on + "/old.gif: Operation not permitted"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(on + "/old.gif"), "old\n");
    ExpectNoTemporary(on);
    flags = 0;
    const int again = open((on + "/old.gif").c_str(), O_RDONLY);
    ioctl(again, FS_IOC_SETFLAGS, &flags);
    close(again);
  }
  ASSERT_EQ(mount(nullptr, on.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  r = RunDemo({"--headless", "--frames", "2", "--capture", dir / "f%d", "--gif", on + "/old.gif"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write " + on + "/old.gif: the folder " + on + " is not writable (Read-only file system)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadAll(on + "/old.gif"), "old\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "f1"));  // found before frame 1
}

}  // namespace hostile
