// Two outputs that could write one file, found from their names before frame
// 1: every part of a name normalised (after a frame field too), folders that
// exist compared by what they are (device and inode), and standard output one
// target however it is spelled ("-", /dev/stdout, /dev/fd/1, /proc/self/fd/1).
// What only shows while writing (a folder a frame field names) is the write
// guard's (host/output_guard.h).
#pragma once

#include <string>

#include "launcher/options.h"

// A usage error naming both outputs when two of them could name the same
// file; empty when none can.
std::string OutputCollision(const Options& options);
