// Output files appear whole or not at all: each is written into a new
// temporary file beside its target, which then replaces the target in one step.
// Paths are UTF-8 on every system.
#pragma once

#include <string>

// Creates a new file in the folder of `target` under a name that no file had,
// open for binary writing. Returns its descriptor, with the name in
// `temporary`, or -1 with errno set.
int CreateTemporaryBeside(const std::string& target, std::string& temporary);

// Puts `temporary` in the place of `target` in one step; an existing target is
// replaced. False with errno set.
bool ReplaceWithTemporary(const std::string& temporary, const std::string& target);

// Removes a temporary file that a failed write leaves.
void RemoveTemporary(const std::string& temporary);
