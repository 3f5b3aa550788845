#include "launcher/output_collisions.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/frame_pattern.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Either slash separates folders, and names differ in more than ASCII case.
constexpr char kSeparators[] = "/\\";
#else
constexpr char kSeparators[] = "/";
// What "-" writes, spelled as the other names of standard output are.
constexpr char kStandardOutputName[] = "/dev/fd/1";
// Links to the descriptors end in this folder (/dev/fd is one).
constexpr char kDescriptorFolder[] = "/proc/self/fd";
// Links followed at most, as the system does.
constexpr int kMaxLinks = 40;
#endif

// `name` spelled as the system tells names apart: on Windows with '/' for
// every separator and ASCII letters in lower case, elsewhere as it is. Used
// only to compare; files keep the names given.
std::string Comparable(std::string name) {
#ifdef _WIN32
  for (char& c : name) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
#endif
  return name;
}

// The folder `folder` names, as one spelling for each folder: from the root with
// links resolved as far as the folders exist, the rest with "." and ".." taken
// lexically, without a separator at the end. Where the working folder is
// gone, relative names stay as given, "." and ".." still resolved, so they
// compare among themselves.
fs::path ResolveFolder(const fs::path& folder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  fs::path resolved = error ? folder.lexically_normal() : fs::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
  return resolved;
}

// Two spellings of one folder: the same text, or the same folder on disk (a
// link or a bind mount: std::filesystem compares device and inode).
bool SameFolder(const fs::path& a, const fs::path& b) {
  if (Comparable(a.generic_string()) == Comparable(b.generic_string())) return true;
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// One folder an output's names lie under, and the way down from it to them.
struct Level {
  fs::path folder;
  std::string below;  // the folders between, each ending in '/' (Comparable)
};

// An output's names with every part normalised: the folders from the deepest
// that comes before the field up to the root, and the rest below it, lexically
// (what a frame field names cannot be looked up before frame 1).
struct Place {
  std::vector<Level> levels;
  FramePattern name;  // below the deepest folder; no format when no field is left
};

// A part of a path below the resolved folders; `field` when the frame field
// sits between `text` and `after`.
struct Part {
  std::string text, after;
  bool field = false;
};

std::vector<std::string> SplitAtSeparators(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find_first_of(kSeparators, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

#ifndef _WIN32
// A file name that is a link to a descriptor (/dev/stdout, or a link of the
// user's to /dev/fd/1) stands for the descriptor's own name, since that file
// is what is written; any other link is itself replaced, so it keeps its name.
void FollowToDescriptor(fs::path& folder, std::string& name) {
  const fs::path descriptors = ResolveFolder(kDescriptorFolder);
  fs::path at = folder / name;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    if (SameFolder(at.parent_path(), descriptors)) {
      folder = at.parent_path();
      name = at.filename().string();
      return;
    }
    std::error_code error;
    if (!fs::is_symlink(at, error)) return;
    fs::path target = fs::read_symlink(at, error);
    if (error) return;
    if (target.is_relative()) target = at.parent_path() / target;
    at = ResolveFolder(target.parent_path()) / target.filename();
  }
}
#endif

Place PlaceOf(const NamedOutput& output) {
  FramePattern pattern;
  if (output.pattern) {
    ParseFramePattern(output.text, pattern);
  } else {
#ifdef _WIN32
    if (output.text == "-") return {{{fs::path(), ""}}, {"-", "", ""}};  // standard output, no file
#endif
    pattern.prefix = output.text;
#ifndef _WIN32
    if (output.text == "-") pattern.prefix = kStandardOutputName;
#endif
  }
  // The folders before the field's part are looked up; the parts from it on
  // are taken lexically, the last (the file's name) as it is.
  const std::size_t slash = pattern.prefix.find_last_of(kSeparators);
  fs::path folder = ResolveFolder(slash == std::string::npos ? "." : pattern.prefix.substr(0, slash + 1));
  const std::string head = slash == std::string::npos ? pattern.prefix : pattern.prefix.substr(slash + 1);
  std::vector<Part> parts;
  if (output.pattern) {
    std::vector<std::string> after = SplitAtSeparators(pattern.suffix);
    parts.push_back({head, after.front(), true});
    for (std::size_t i = 1; i < after.size(); ++i) parts.push_back({after[i], "", false});
  } else {
    std::string name = head;
#ifndef _WIN32
    FollowToDescriptor(folder, name);
#endif
    parts.push_back({name, "", false});
  }
  std::vector<Part> kept;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (!part.field && !last && (part.text.empty() || part.text == ".")) continue;
    if (!part.field && !last && part.text == "..") {
      if (!kept.empty()) {
        kept.pop_back();  // a frame field's folder too
      } else {
        folder = folder.parent_path();
      }
      continue;
    }
    kept.push_back(part);
  }

  Place place;
  std::string* text = &place.name.prefix;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    *text += Comparable(kept[i].text);
    if (kept[i].field) {
      place.name.format = pattern.format;
      text = &place.name.suffix;
      *text += Comparable(kept[i].after);
    }
    if (i + 1 < kept.size()) *text += '/';
  }
  std::string below;
  for (fs::path at = folder;; at = at.parent_path()) {
    place.levels.push_back({at, below});
    if (!at.has_relative_path()) break;
    below = Comparable(at.filename().string()) + "/" + below;
  }
  return place;
}

bool NamesMeet(const FramePattern& a, const FramePattern& b) {
  const bool fieldA = !a.format.empty(), fieldB = !b.format.empty();
  if (fieldA && fieldB) return PatternsMayCollide(a, b);
  if (fieldA) return PatternNames(a, b.prefix + b.suffix);
  if (fieldB) return PatternNames(b, a.prefix + a.suffix);
  return a.prefix + a.suffix == b.prefix + b.suffix;
}

// Whether some name of `a` and some name of `b` can be one file: under some
// folder they share, the ways down from it meet.
bool PlacesMeet(const Place& a, const Place& b) {
  for (const Level& la : a.levels) {
    for (const Level& lb : b.levels) {
      if (!SameFolder(la.folder, lb.folder)) continue;
      FramePattern na = a.name, nb = b.name;
      na.prefix = la.below + na.prefix;
      nb.prefix = lb.below + nb.prefix;
      if (NamesMeet(na, nb)) return true;
    }
  }
  return false;
}

std::string Message(const NamedOutput& a, const NamedOutput& b) {
  const auto quoted = [](const NamedOutput& o) { return std::string(o.option) + " '" + o.text + "'"; };
  if (a.pattern == b.pattern) {
    return quoted(a) + " and " + quoted(b) + (a.pattern ? " could name" : " name") +
           " the same file; give them different names";
  }
  const NamedOutput& file = a.pattern ? b : a;
  const NamedOutput& pattern = a.pattern ? a : b;
  return quoted(file) + " is also a file of " + quoted(pattern) + "; give them different names";
}

}  // namespace

std::string OutputCollision(const std::vector<NamedOutput>& outputs) {
  std::vector<Place> places;
  for (const NamedOutput& output : outputs) places.push_back(PlaceOf(output));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (PlacesMeet(places[i], places[j])) return Message(outputs[i], outputs[j]);
    }
  }
  return "";
}
