// What the launcher watches in each frame a run shows: the check of
// --verify against the reference, and the progress line of a run whose end
// is known. The same for the command line and the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/frame_verifier.h"
#include "launcher/options.h"
#include "launcher/progress.h"

class RunWatch {
 public:
  // `show` draws the progress line; empty for none.
  RunWatch(const Options& options, ProgressMeter::Show show);

  // The frame the run ends after (that of --frames, or the last one checked),
  // 0 for none.
  std::uint64_t LastFrame() const { return lastFrame_; }

  // At the key poll, with the graphics memory holding frame `frame`: false
  // once the run must end because a frame differed.
  bool ShownFrame(std::uint64_t frame);

  // After the run: erases the progress line. The verification's outcome in
  // one line, empty without --verify; `failed` when a frame differed.
  std::string Finish(bool& failed);

 private:
  std::optional<FrameVerifier> verifier_;
  std::optional<ProgressMeter> progress_;
  std::uint64_t lastFrame_ = 0;
};
