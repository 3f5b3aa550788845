// What a file is, whatever name it is reached by: the output writer's system
// calls tell it, the output guard compares it.
#pragma once

#include <cstdint>

struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  bool known = false;  // false where the system could not tell
};
