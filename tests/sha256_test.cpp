// Our SHA-256 against the test vectors of FIPS 180-4 and its companions.
#include <gtest/gtest.h>

#include <string>

#include "host/sha256.h"

namespace {

// Casts because std::string holds char while the hash takes unsigned bytes. The length comes from
// the string, not from a terminator, so an empty message hashes zero bytes.
std::string HexOf(const std::string& message) {
  return HexDigest(Sha256Of(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

TEST(Sha256, KnownVectors) {
  const struct {
    std::string message, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the padding's length no longer fits the block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Exactly one block, and one block less a byte.
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
  };
  // A failure names the case by its length, since one message is a million characters long.
  for (const auto& c : cases) EXPECT_EQ(HexOf(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, PiecesOfAnySizeGiveTheSameDigest) {
  std::string message;
  // The cast keeps the low eight bits. As 7 is odd, 256 bytes in a row all differ, so neighbouring
  // 64-byte blocks differ too and a block lost or swapped changes the digest.
  for (int i = 0; i < 1000; ++i) message += char(i * 7 + 3);
  const std::string whole = HexOf(message);
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
    Sha256 hash;
    for (std::size_t at = 0; at < message.size(); at += piece) {
      // The last piece may be short: in pieces of 65, fifteen make 975 bytes and the sixteenth has
      // 25.
      hash.Update(reinterpret_cast<const std::uint8_t*>(message.data()) + at, std::min(piece, message.size() - at));
    }
    EXPECT_EQ(HexDigest(hash.Finish()), whole) << "pieces of " << piece;
  }
}

}  // namespace
