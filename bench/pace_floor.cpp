// The CPU that keeping a pace alone costs: sleeping to each frame's deadline
// at FPS frames a second, as the frame host does, with no frame between. The
// wake after each sleep is not free (on a virtual machine it grows with the
// length of the sleep), so this is the floor under the share of any program
// paced like the window.
//
//   torus_pace_floor [FPS] [SECONDS]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const int fps = argc > 1 ? std::atoi(argv[1]) : 70;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  if (fps < 1 || fps > 1000 || seconds < 1) {
    std::fprintf(stderr, "usage: torus_pace_floor [FPS 1-1000] [SECONDS >= 1]\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const std::uint64_t frames = std::uint64_t(fps) * unsigned(seconds);
  const Clock::time_point epoch = Clock::now();
  const double cpu0 = ProcessSeconds();
  for (std::uint64_t k = 1; k <= frames; ++k) {
    const std::chrono::nanoseconds offset(k * 1'000'000'000ull / unsigned(fps));
    std::this_thread::sleep_until(epoch + std::chrono::duration_cast<Clock::duration>(offset));
  }
  const double cpu = ProcessSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - epoch).count();
  std::printf("%.2f%% of one core, %.1f us a frame\n", 100 * cpu / wall, 1e6 * cpu / double(frames));
  return 0;
}
