/*
 * Splits a printf-style file-name pattern into the literal text before and after its number field,
 * and builds names from those pieces. Parsing widens the field to a long long format, which
 * snprintf later fills with the frame number. Patterns are compared by their literal texts alone,
 * while a path is tested by reading a number out of it and printing that number again.
 */
#include "host/frame_pattern.h"

#include <cstdio>
#include <cstring>

namespace {

// Width and precision of a field: enough for any frame number.
constexpr int kMaxFieldDigits = 2;

// What a field can print for a frame number from 1 up: digits, the padding
// spaces and the plus sign.
bool FieldCharacters(const std::string& text) {
  // Empty text passes, so equal literals count as agreeing. A '-' fails, because numbers from 1 up
  // print no minus sign.
  for (char c : text) {
    if ((c < '0' || c > '9') && c != ' ' && c != '+') return false;
  }
  return true;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// For "a%%b%04d.png" the prefix becomes "a%b", the format "%04lld" and the suffix ".png". On an
// error `out` keeps its old value.
std::string ParseFramePattern(const std::string& pattern, FramePattern& out) {
  FramePattern parsed;
  int fields = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    std::string& literal = fields == 0 ? parsed.prefix : parsed.suffix;
    if (pattern[i] != '%') {
      literal += pattern[i];
      continue;
    }
    const std::size_t start = i++;
    if (i < pattern.size() && pattern[i] == '%') {
      literal += '%';
      continue;
    }
    while (i < pattern.size() && std::strchr("-+ 0", pattern[i]) && pattern[i] != '\0') ++i;
    if (i < pattern.size() && pattern[i] == '#') {
      return "pattern '" + pattern + "' has the flag '#', which means nothing for %d or %i";
    }
    int widthDigits = 0, precisionDigits = 0;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i, ++widthDigits;
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i, ++precisionDigits;
    }
    if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i')) {
      return "pattern '" + pattern + "' has an unsupported field '" + pattern.substr(start, i + 1 - start) +
             "' (only %d or %i, like %06d, with the flags - + 0 or a space; write %% for a percent sign)";
    }
    // This counts digits, not the value. Leading zeros of the width were already taken as flags,
    // so "%0006d" passes while "%.006d" does not.
    if (widthDigits > kMaxFieldDigits || precisionDigits > kMaxFieldDigits) {
      return "pattern '" + pattern + "' has a field wider than 99";
    }
    // Widened to long long so that any frame number fits.
    parsed.format = pattern.substr(start, i - start) + "lld";
    ++fields;
  }
  if (fields == 0) return "pattern '" + pattern + "' has no frame-number field such as %06d";
  if (fields > 1) return "pattern '" + pattern + "' has more than one frame-number field";
  out = std::move(parsed);
  return "";
}

std::string CheckFramePattern(const std::string& pattern) {
  FramePattern ignored;
  return ParseFramePattern(pattern, ignored);
}

std::string FramePath(const FramePattern& pattern, std::uint64_t frame) {
  if (pattern.format.empty()) return "";
  // Width and precision stop at 99, so a field with its sign needs at most 100 characters.
  char field[160];
  const int length = std::snprintf(field, sizeof field, pattern.format.c_str(), static_cast<long long>(frame));
  if (length < 0 || std::size_t(length) >= sizeof field) return "";
  return pattern.prefix + field + pattern.suffix;
}

std::string FramePath(const std::string& pattern, std::uint64_t frame) {
  FramePattern parsed;
  if (!ParseFramePattern(pattern, parsed).empty()) return "";
  return FramePath(parsed, frame);
}

bool PatternsMayCollide(const FramePattern& a, const FramePattern& b) {
  // Prefixes and suffixes are ranked separately, since one pattern may have the longer prefix and
  // the other the longer suffix. "f%d.png" and "f1%d.png" leave "1", which a field can print, so
  // they may collide; "fa%d.png" would leave "a" and cannot.
  const FramePattern& shortPrefix = a.prefix.size() <= b.prefix.size() ? a : b;
  const FramePattern& longPrefix = &shortPrefix == &a ? b : a;
  const FramePattern& shortSuffix = a.suffix.size() <= b.suffix.size() ? a : b;
  const FramePattern& longSuffix = &shortSuffix == &a ? b : a;
  return StartsWith(longPrefix.prefix, shortPrefix.prefix) &&
         FieldCharacters(longPrefix.prefix.substr(shortPrefix.prefix.size())) &&
         EndsWith(longSuffix.suffix, shortSuffix.suffix) &&
         FieldCharacters(longSuffix.suffix.substr(0, longSuffix.suffix.size() - shortSuffix.suffix.size()));
}

bool PatternNames(const FramePattern& pattern, const std::string& path) {
  // Without the length test the prefix and suffix could overlap in a short path, and the field
  // length below would wrap around.
  if (path.size() < pattern.prefix.size() + pattern.suffix.size() || !StartsWith(path, pattern.prefix) ||
      !EndsWith(path, pattern.suffix)) {
    return false;
  }
  const std::string field = path.substr(pattern.prefix.size(), path.size() - pattern.prefix.size() - pattern.suffix.size());
  // The frame number is the field's digits; the field must print exactly this.
  std::uint64_t frame = 0;
  bool digits = false;
  for (char c : field) {
    if (c < '0' || c > '9') continue;
    // Leaves room for frame * 10 + 9 without overflow.
    if (frame > (UINT64_MAX - 9) / 10) return false;
    frame = frame * 10 + std::uint64_t(c - '0');
    digits = true;
  }
  // Printing the number again settles padding and signs: with "f%03d" the path "f7" reads as 7 but
  // prints as "f007", so it is no match.
  return digits && frame >= 1 && FramePath(pattern, frame) == path;
}
