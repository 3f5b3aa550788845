// What the tests of the program as a process share: running it, reading the
// files a run leaves, and a small disk that fills.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/process.h"

inline const std::string kBinary = TORUSDEMO_BINARY;
inline const std::string kHelpPointer = "Try 'torusdemo --help'.";

inline ProcessResult RunDemo(std::vector<std::string> args) {
  args.insert(args.begin(), kBinary);
  return RunProcess(args);
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The number of images in a complete GIF file; -1 when it does not decode.
inline int GifImages(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return -1;
  const int images = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
  DGifCloseFile(gif, &error);
  return images;
}

inline int GifImagesIn(const std::string& bytes) {
  ScratchDir dir;
  std::ofstream(dir / "copy.gif", std::ios::binary) << bytes;
  return GifImages(dir / "copy.gif");
}

// Names a temporary file could have: ours, and the suffixes writers use.
inline bool IsTemporary(const std::string& name) {
  return name.rfind(".torusdemo-", 0) == 0 || name.find(".tmp") != std::string::npos;
}

// Every file the folder holds, its subfolders included.
inline std::vector<std::string> AllFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Links are skipped: a test may plant them at a temporary's name.
inline void ExpectNoTemporary(const std::string& folder) {
  for (const std::string& name : AllFiles(folder)) {
    if (std::filesystem::is_symlink(std::filesystem::path(folder) / name)) continue;
    EXPECT_FALSE(IsTemporary(name)) << name << " left in " << folder;
  }
}

// A character device that reports every write as a full disk (what /dev/full
// is), made in `path`; false where device files cannot be made.
inline bool MakeFullDevice(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; }

// A small tmpfs mounted on `folder` for the life of the object, where a disk
// must fill; mounted() is false where this process may not mount.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    mkdir(folder.c_str(), 0755);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};


// "$D" in the arguments is the case's scratch folder, "$BIN" the program; a
// case that starts with /bin/sh runs its command through the shell.
inline std::string Expand(std::string text, const ScratchDir& dir) {
  std::string program = kBinary;
#ifdef TORUSDEMO_EMULATOR
  program.clear();
  for (const std::string& word : std::vector<std::string> TORUSDEMO_EMULATOR) program += word + " ";  // a cross build runs emulated
  program += kBinary;
#endif
  for (const auto& [token, value] : {std::pair<std::string, std::string>{"$D", dir.path()}, {"$BIN", program}}) {
    for (std::size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), value);
  }
  return text;
}

inline bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return true;
}
