// File-name patterns for per-frame outputs: one printf integer field (%d or
// %i, with the flags "-+ 0", a width and a precision of up to two digits),
// %% for a literal percent sign, everything else literal.
#pragma once

#include <cstdint>
#include <string>

struct FramePattern {
  std::string prefix, suffix;  // the literal text around the field, %% already made %
  std::string format;          // the field as a printf format for a long long, e.g. "%06lld"
};

// Reads `pattern` into `out`. Empty result: good; otherwise the reason.
std::string ParseFramePattern(const std::string& pattern, FramePattern& out);

// Empty when `pattern` is good, otherwise the reason.
std::string CheckFramePattern(const std::string& pattern);

// The name `pattern` gives frame `frame`; empty for a pattern that does not
// pass CheckFramePattern.
std::string FramePath(const FramePattern& pattern, std::uint64_t frame);
std::string FramePath(const std::string& pattern, std::uint64_t frame);

// True when some frame of `a` and some frame of `b` (any numbers from 1 up)
// could get the same name. Errs on the side of "yes": the literal text around
// the fields must agree wherever both have some, and whatever one has beyond
// the other must be characters a field prints.
bool PatternsMayCollide(const FramePattern& a, const FramePattern& b);

// True when `path` is the name of some frame of `pattern`.
bool PatternNames(const FramePattern& pattern, const std::string& path);
