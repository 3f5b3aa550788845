// Two outputs that could write one file, found from their names before frame
// 1: every part of a name normalised (after a frame field too), folders that
// exist compared by what they are (device and inode), and standard output one
// target however it is spelled ("-", /dev/stdout, /dev/fd/1, /proc/self/fd/1).
// What only shows while writing (a folder a frame field names) is the write
// guard's (host/output_guard.h).
#pragma once

#include <string>
#include <vector>

// One output as the command line gives it.
struct NamedOutput {
  const char* option;
  std::string text;
  bool pattern;  // a frame pattern, else one file
};

// A usage error naming both outputs when two of them could name the same
// file; empty when none can.
std::string OutputCollision(const std::vector<NamedOutput>& outputs);
