/*
 * Feeds each shown frame to an optional verifier and an optional progress meter, then reports the
 * outcome.
 */
#include "launcher/run_watch.h"

#include "platform/video.h"

RunWatch::RunWatch(const Options& options, ProgressMeter::Show show) : lastFrame_(options.frames) {
  if (options.verifyEpochs != 0) {
    verifier_.emplace(options.verifyEpochs);
    // The verifier's end replaces options.frames.
    lastFrame_ = verifier_->LastFrame();
  }
  // Without a known end there is no percentage to show, so no meter is made.
  if (show && lastFrame_ != 0) progress_.emplace(lastFrame_, std::move(show));
}

bool RunWatch::ShownFrame(std::uint64_t frame) {
  const bool exact = !verifier_ || verifier_->Check(frame, GraphicsMemory());
  if (progress_) progress_->Update(frame);
  return exact;
}

std::string RunWatch::Finish(bool& failed) {
  if (progress_) progress_->Erase();
  failed = verifier_ && verifier_->Mismatch().has_value();
  return verifier_ ? VerificationSummary(*verifier_) : "";
}
