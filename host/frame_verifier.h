// Checks the frames a run shows against the SHA-256 of every distinct frame
// the demo can show. The demo is a finite machine: a frame is fixed by its
// angle (3 degrees a frame, repeating every 120 frames) and by the face
// normals it turns, taken anew at frame 65536 k + 1 only, whose angle repeats
// after 15 such epochs. Frame 1 and frames 65536 k + 2 to 65536 k + 121 for
// k = 0 to 14 are therefore every frame there is; a run to frame 917625 that
// shows each of them exactly shows every frame of an endless run exactly.
// The glyphs of the text come from the font and are not in the hashes; the
// text cells must instead be the same in every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/every_frame.h"

constexpr int kFrameEpochs = 15;

// The epoch of frame `frame` (which face normals it turns) and its angle in
// degrees. Frame 1 counts to epoch 0.
std::uint64_t FrameEpoch(std::uint64_t frame);
int FrameAngle(std::uint64_t frame);

struct FrameMismatch {
  std::uint64_t frame = 0;
  bool text = false;     // the text cells differ from frame 1's; else the hash differs
  std::string expected;  // for the hash: the reference's, in hex
  std::string actual;    // and ours
};

class FrameVerifier {
 public:
  // Checks the frames of the first `epochs` epochs (1 to kFrameEpochs).
  explicit FrameVerifier(int epochs);
  // Frame `frame` (counted from 1, each one in turn) as it is shown: 320x200
  // palette indices. False once a frame has differed; Mismatch() says how.
  bool Check(std::uint64_t frame, const std::uint8_t* pixels);
  std::uint64_t LastFrame() const;  // the last listed frame of the epochs: the run ends there
  std::size_t Listed() const;       // the listed frames of the epochs
  std::size_t Exact() const;        // of those, the ones shown so far, all exact
  const std::optional<FrameMismatch>& Mismatch() const { return mismatch_; }

 private:
  std::vector<const ListedFrame*> listed_;  // in frame order
  std::size_t next_ = 0;                    // the next one to come
  std::vector<std::uint8_t> firstText_;     // the text cells of the first frame (frame 1)
  std::optional<FrameMismatch> mismatch_;
};

// One line on how the check went: "every frame exact: 1801 of 1801", the
// first frame that differed with its epoch and angle, or how far a run that
// stopped early had come.
std::string VerificationSummary(const FrameVerifier& verifier);
