/*
 * Follows a run frame by frame and holds its pictures against a list of known hashes. The
 * constructor picks the listed frames of the wanted epochs and puts them in frame order; Check
 * then walks that list with one cursor, so frames have to come in ascending order with no listed
 * one left out. Text cells are compared on each call until a difference is found, while the hash
 * is taken for listed frames only. The first difference is kept and ends the checking, and
 * VerificationSummary words the outcome from it and the cursor.
 */
#include "host/frame_verifier.h"

#include <algorithm>
#include <cstring>

#include "host/sha256.h"
#include "platform/video.h"

namespace {

constexpr std::uint64_t kEpochFrames = 65536;  // the 16-bit FrameCount wraps after these
constexpr int kCellSize = 8;
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;

// The picture with every text cell set to 0, as the reference hashes it.
Sha256Digest MaskedHash(const std::uint8_t* pixels) {
  std::vector<std::uint8_t> masked(pixels, pixels + kFrameBytes);
  for (std::size_t c = 0; c < kTextCellCount; ++c) {
    for (int row = 0; row < kCellSize; ++row) {
      std::memset(&masked[std::size_t((kTextCells[c].y + row) * kScreenWidth + kTextCells[c].x)], 0, kCellSize);
    }
  }
  return Sha256Of(masked.data(), masked.size());
}

// Row `row` of text cell `cell`.
const std::uint8_t* CellRow(const std::uint8_t* pixels, std::size_t cell, int row) {
  return pixels + (kTextCells[cell].y + row) * kScreenWidth + kTextCells[cell].x;
}

// The bytes of every text cell, cell after cell.
std::vector<std::uint8_t> TextBytes(const std::uint8_t* pixels) {
  std::vector<std::uint8_t> text;
  for (std::size_t c = 0; c < kTextCellCount; ++c) {
    for (int row = 0; row < kCellSize; ++row) text.insert(text.end(), CellRow(pixels, c, row), CellRow(pixels, c, row) + kCellSize);
  }
  return text;
}

// Compared in place: this runs for every frame.
bool SameText(const std::uint8_t* pixels, const std::vector<std::uint8_t>& text) {
  // Steps through the bytes in the order TextBytes stored them, so both functions must keep the
  // same order of cells and rows.
  const std::uint8_t* expected = text.data();
  for (std::size_t c = 0; c < kTextCellCount; ++c) {
    for (int row = 0; row < kCellSize; ++row, expected += kCellSize) {
      if (std::memcmp(CellRow(pixels, c, row), expected, kCellSize) != 0) return false;
    }
  }
  return true;
}

std::string Hex(const std::uint8_t* bytes) {
  Sha256Digest digest;
  std::copy(bytes, bytes + digest.size(), digest.begin());
  return HexDigest(digest);
}

std::string Where(std::uint64_t frame) {
  return "frame " + std::to_string(frame) + " (epoch " + std::to_string(FrameEpoch(frame)) + ", angle " +
         std::to_string(FrameAngle(frame)) + ")";
}

}  // namespace

// Frame 65537 gives 65535 / 65536 = 0 and frame 65538 gives 1. Without the test for frames below
// 2, the unsigned subtraction would wrap to a huge epoch.
std::uint64_t FrameEpoch(std::uint64_t frame) { return frame < 2 ? 0 : (frame - 2) / kEpochFrames; }

int FrameAngle(std::uint64_t frame) { return int(frame % 120 * 3); }

FrameVerifier::FrameVerifier(int epochs) {
  for (std::size_t i = 0; i < kEveryFrameCount; ++i) {
    if (FrameEpoch(kEveryFrame[i].frame) < std::uint64_t(epochs)) listed_.push_back(&kEveryFrame[i]);
  }
  // Check looks only at the entry under its cursor, and the table itself is in no particular
  // order.
  std::sort(listed_.begin(), listed_.end(), [](const ListedFrame* a, const ListedFrame* b) { return a->frame < b->frame; });
}

bool FrameVerifier::Check(std::uint64_t frame, const std::uint8_t* pixels) {
  if (mismatch_) return false;
  // The text must be the same in every frame, not only in the listed ones.
  if (firstText_.empty()) {
    firstText_ = TextBytes(pixels);
  } else if (!SameText(pixels, firstText_)) {
    mismatch_ = FrameMismatch{frame, true, "", ""};
    return false;
  }
  // A frame other than the next listed one passes on its text alone. Were a listed frame skipped,
  // the cursor would stay on it and no later frame would be hashed.
  if (next_ == listed_.size() || listed_[next_]->frame != frame) return true;
  const ListedFrame& expected = *listed_[next_];
  const Sha256Digest actual = MaskedHash(pixels);
  if (!std::equal(actual.begin(), actual.end(), expected.sha256)) {
    mismatch_ = FrameMismatch{frame, false, Hex(expected.sha256), HexDigest(actual)};
    return false;
  }
  // Advances only after a match, so next_ is also the count of exact frames that Exact() returns.
  ++next_;
  return true;
}

std::uint64_t FrameVerifier::LastFrame() const { return listed_.empty() ? 0 : listed_.back()->frame; }
std::size_t FrameVerifier::Listed() const { return listed_.size(); }
std::size_t FrameVerifier::Exact() const { return next_; }

std::string VerificationSummary(const FrameVerifier& verifier) {
  const std::string counted = std::to_string(verifier.Exact()) + " of " + std::to_string(verifier.Listed());
  if (const std::optional<FrameMismatch>& mismatch = verifier.Mismatch()) {
    const std::string before = "; " + counted + " frames were exact before it";
    if (mismatch->text) return Where(mismatch->frame) + ": the text differs from frame 1's" + before;
    return Where(mismatch->frame) + " differs: SHA-256 " + mismatch->actual + ", the reference has " +
           mismatch->expected + before;
  }
  if (verifier.Exact() == verifier.Listed()) return "every frame exact: " + counted;
  return "stopped early: " + counted + " frames checked, every one exact";
}
