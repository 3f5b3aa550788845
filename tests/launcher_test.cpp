// The torusdemo program as a process: its command line, its exit codes and the
// files a headless run leaves.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fast/stages.h"
#include "host/colour.h"
#include "tests/png_reader.h"
#include "tests/process.h"

namespace {

const std::string kBinary = TORUSDEMO_BINARY;
const std::string kHelpPointer = "Try 'torusdemo --help'.";

ProcessResult RunDemo(std::vector<std::string> args) {
  args.insert(args.begin(), kBinary);
  return RunProcess(args);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The number of images in a complete GIF file; -1 when it does not decode.
int GifImages(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return -1;
  const int images = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
  DGifCloseFile(gif, &error);
  return images;
}

int GifImagesIn(const std::string& bytes) {
  ScratchDir dir;
  std::ofstream(dir / "copy.gif", std::ios::binary) << bytes;
  return GifImages(dir / "copy.gif");
}

// Names a temporary file could have: ours, and the suffixes writers use.
bool IsTemporary(const std::string& name) {
  return name.rfind(".torusdemo-", 0) == 0 || name.find(".tmp") != std::string::npos;
}

// Every file the folder holds, its subfolders included.
std::vector<std::string> AllFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Links are skipped: a test may plant them at a temporary's name.
void ExpectNoTemporary(const std::string& folder) {
  for (const std::string& name : AllFiles(folder)) {
    if (std::filesystem::is_symlink(std::filesystem::path(folder) / name)) continue;
    EXPECT_FALSE(IsTemporary(name)) << name << " left in " << folder;
  }
}

// A character device that reports every write as a full disk (what /dev/full
// is), made in `path`; false where device files cannot be made.
bool MakeFullDevice(const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; }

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

// The colour registers the demo loads, as 6-bit values.
void ExpectedColour(int index, int rgb[3]) {
  const int i = index % 32;
  const int ramps[4][3] = {{0, 0, i}, {0, 2 * i, 32 + i}, {i, 0, 0}, {32 + i, 2 * i, 0}};
  for (int c = 0; c < 3; ++c) rgb[c] = index < 128 ? ramps[index / 32][c] : 0;
}

TEST(Launcher, BadCommandLinesExitWithUsageErrorAndWriteNothing) {
  const struct {
    std::vector<std::string> args;
    std::string named;  // what the first line must mention
  } cases[] = {
      {{"--bogus"}, "'--bogus'"},
      {{"-x"}, "'-x'"},
      {{"stray"}, "'stray'"},
      {{"--frames"}, "'--frames'"},
      {{"--frames", "0"}, "'0'"},
      {{"--frames", "-1"}, "'-1'"},
      {{"--frames", "two"}, "'two'"},
      {{"--frames", "99999999999999999999"}, "'99999999999999999999'"},
      {{"--fps", "-5"}, "--fps"},
      {{"--fps", "100000"}, "--fps"},
      {{"--heap", "1048577"}, "--heap"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale=17"}, "--scale"},
      {{"--headless=1"}, "--headless"},
      {{"--capture", "frame.png"}, "'frame.png'"},
      {{"--capture", "f%s.png"}, "'%s'"},
      {{"--capture", "f%d-%d.png"}, "more than one"},
      {{"--dump-state", "state.json"}, "--dump-state"},
      {{"--capture-frames", "5-3"}, "'5-3'"},
      {{"--capture-frames", "1,,2"}, "empty item"},
      {{"--capture-frames", "0"}, "'0'"},
      {{"--capture-frames", "x"}, "'x'"},
      {{"--gif"}, "'--gif'"},
      {{"--capture", "f%#d"}, "'#'"},  // '#' means nothing for d
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // Captures and dumps are asked for first: the bad option must stop the run
    // before any of them is written.
    std::vector<std::string> args = {"--headless", "--frames", "2", "--capture", dir / "f%d.png",
                                     "--dump-state", dir / "s%d.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunDemo(args);
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("torusdemo: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], kHelpPointer);
    EXPECT_TRUE(dir.Entries().empty());
  }
}

TEST(Launcher, HelpAndVersion) {
  const ProcessResult help = RunDemo({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: torusdemo", 0), 0u);
  for (const char* option : {"--headless", "--frames", "--capture ", "--capture-frames", "--dump-state", "--fps",
                             "--heap", "--gif", "--scale", "--fullscreen", "--square-pixels", "--plain", "--version",
                             "--video ", "--video-size"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }

  const ProcessResult version = RunDemo({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.err, "");
  const std::string video =
#if TORUS_VIDEO
      "video: .mkv (FFV1), .mp4 (H.264), .webm (VP9), - (FFV1 in Matroska)\n";
#else
      "video: none (this build records no video)\n";
#endif
  EXPECT_EQ(version.out, "torusdemo " TORUSDEMO_VERSION "\n" + StageReport(false) + video);
  // --plain names every stage plain.
  const ProcessResult plain = RunDemo({"--plain", "--version"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.out, "torusdemo " TORUSDEMO_VERSION "\n" + StageReport(true) + video);
  EXPECT_EQ(StageReport(true).find("fast"), std::string::npos);
}

TEST(Launcher, HeadlessRunCapturesEachFrameWithTheDemoPalette) {
  ScratchDir dir;
  const ProcessResult r = RunDemo({"--headless", "--frames", "3", "--capture", dir / "f%04d.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(dir.Entries(), (std::vector<std::string>{"f0001.png", "f0002.png", "f0003.png"}));
  for (const std::string& name : dir.Entries()) {
    SCOPED_TRACE(name);
    const PngImage image = ReadPng(dir / name);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(image.pixels.size(), 64000u);
    ASSERT_EQ(image.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      int rgb[3];
      ExpectedColour(i, rgb);
      EXPECT_EQ(image.palette[i].red, Dac6To8(std::uint8_t(rgb[0]))) << i;
      EXPECT_EQ(image.palette[i].green, Dac6To8(std::uint8_t(rgb[1]))) << i;
      EXPECT_EQ(image.palette[i].blue, Dac6To8(std::uint8_t(rgb[2]))) << i;
    }
  }
}

TEST(Launcher, CapturesAndDumpsOnlyTheChosenFrames) {
  ScratchDir dir;
  const ProcessResult r = RunDemo({"--headless", "--frames=5", "--capture=" + dir / "f%d.png",
                                   "--capture-frames=2,4-9", "--dump-state", dir / "s%d.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"f2.png", "f4.png", "f5.png", "s2.json", "s4.json", "s5.json"}));
  std::ifstream in(dir / "s4.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json state = nlohmann::json::parse(text.str());
  EXPECT_EQ(state.at("frame").get<long long>(), 4);
  EXPECT_EQ(state.at("FrameCount").get<long long>(), 4);
}

TEST(Launcher, DumpStateWorksWithoutCapture) {
  ScratchDir dir;
  const ProcessResult r =
      RunDemo({"--headless", "--frames", "2", "--capture-frames", "2", "--dump-state", dir / "state-%06d.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state-000002.json"});
}

TEST(Launcher, WriteFailureIsOneLineAndExitOne) {
  ScratchDir dir;
  const std::string missing = dir / "missing/f%d.png";
  ProcessResult r = RunDemo({"--headless", "--frames", "3", "--capture", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "torusdemo: cannot write " + dir / "missing/f1.png" + ": the folder " + dir / "missing" +
                       " does not exist\n");
  EXPECT_TRUE(dir.Entries().empty());

  // The second frame's name is taken by a folder: frame 1 stays, and no
  // temporary file is left beside it.
  ASSERT_EQ(mkdir((dir / "f2.png").c_str(), 0755), 0);
  r = RunDemo({"--headless", "--frames", "3", "--capture", dir / "f%d.png"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "torusdemo: cannot write " + dir / "f2.png" + ": Is a directory\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"f1.png", "f2.png"}));

  r = RunDemo({"--headless", "--frames", "3", "--dump-state", dir / "missing/s%d.json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "torusdemo: cannot write " + dir / "missing/s1.json" + ": the folder " + dir / "missing" +
                       " does not exist\n");
}

TEST(Launcher, FpsHoldsThePace) {
  // Ten frames at 50 per second take a fifth of a second, the first included.
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult r = RunDemo({"--headless", "--frames", "10", "--fps", "50"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GE(elapsed, std::chrono::milliseconds(190));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

}  // namespace

// Output files and signals as a careless or hostile user would try them. Every
// case runs the real program; none may leave a temporary file behind.
namespace hostile {

// "$D" in the arguments is the case's scratch folder, "$BIN" the program; a
// case that starts with /bin/sh runs its command through the shell.
std::string Expand(std::string text, const ScratchDir& dir) {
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

using Setup = std::function<bool(const ScratchDir&)>;  // false: this machine cannot set the case up
using Check = std::function<void(const ScratchDir&, const ProcessResult&)>;

struct Case {
  const char* what;
  Setup setup;
  std::vector<std::string> args;
  ProcessOptions run;
  int exitCode;
  std::string err;  // part of standard error ("$D" expanded)
  Check check;
};

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return true;
}

bool IsCharDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The permission bits of `path`; -1 when it cannot be read.
int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Folder "a" and "b", a link to it.
bool MakeLinkedFolder(const ScratchDir& d) {
  return mkdir((d / "a").c_str(), 0755) == 0 && symlink("a", (d / "b").c_str()) == 0;
}

// Folder "a" mounted again at "b"; false where this process may not mount.
bool BindMountFolder(const ScratchDir& d) {
  return mkdir((d / "a").c_str(), 0755) == 0 && mkdir((d / "b").c_str(), 0755) == 0 &&
         mount((d / "a").c_str(), (d / "b").c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// "$BIN ARGS" run in the scratch folder, by the shell: names as a user types them.
std::vector<std::string> InFolder(const std::string& command) {
  return {"/bin/sh", "-c", "cd $D && exec $BIN --headless " + command};
}

// The case's folder holds exactly `names` (links not followed).
Check Holds(std::vector<std::string> names) {
  return [names](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(AllFiles(d.path()), names); };
}

const std::string kLongName = std::string(251, 'n') + ".gif";  // 255 bytes, the longest name a folder takes

ProcessOptions Out(Stream kind, std::string path = "") { return {{kind, std::move(path)}, {}, {}}; }
ProcessOptions Err(Stream kind) { return {{}, {kind, ""}, {}}; }

const Case kCases[] = {
    // Temporary files are made new under names nobody can plant a link at.
    {"a planted link at a guessable temporary name",
     [](const ScratchDir& d) { return WriteFile(d / "victim", "victim\n"); },
     {"/bin/sh", "-c", "ln -s $D/victim $D/g.gif.tmp$$; exec $BIN --headless --frames 2 --gif $D/g.gif"}, {}, 0, "",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(ReadAll(d / "victim"), "victim\n");
       EXPECT_EQ(GifImages(d / "g.gif"), 2);
     }},
    {"a target name of 255 bytes", nullptr, {"--headless", "--frames", "2", "--gif", "$D/" + kLongName}, {}, 0, "",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(GifImages(d / kLongName), 2); }},
    // A target that is no regular file is written in place.
    {"a full device", [](const ScratchDir& d) { return MakeFullDevice(d / "full"); },
     {"--headless", "--frames", "2", "--gif", "$D/full"}, {}, 1, "cannot write $D/full: No space left on device",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_TRUE(IsCharDevice(d / "full")); }},
    {"--gif - writes standard output", nullptr, {"--headless", "--frames", "2", "--gif", "-"}, {}, 0, "",
     [](const ScratchDir&, const ProcessResult& r) { EXPECT_EQ(GifImagesIn(r.out), 2); }},
    {"a link to a descriptor, as /dev/stdout is",
     [](const ScratchDir& d) { return symlink("/proc/self/fd/1", (d / "stdout").c_str()) == 0; },
     {"--headless", "--frames", "2", "--gif", "$D/stdout"}, {}, 0, "",
     [](const ScratchDir& d, const ProcessResult& r) {
       EXPECT_EQ(GifImagesIn(r.out), 2);
       EXPECT_TRUE(IsLink(d / "stdout"));
     }},
    {"a link to a regular file is replaced, its target kept",
     [](const ScratchDir& d) {
       return WriteFile(d / "other", "other\n") && symlink((d / "other").c_str(), (d / "link.gif").c_str()) == 0;
     },
     {"--headless", "--frames", "2", "--gif", "$D/link.gif"}, {}, 0, "",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(ReadAll(d / "other"), "other\n");
       EXPECT_FALSE(IsLink(d / "link.gif"));
       EXPECT_EQ(GifImages(d / "link.gif"), 2);
     }},
    // A replaced file keeps its permission bits, whatever the umask; a hard
    // link to it keeps the old contents. A new file takes the umask.
    {"replaced files keep their permissions",
     [](const ScratchDir& d) {
       return WriteFile(d / "priv.gif", "secret\n") && chmod((d / "priv.gif").c_str(), 0600) == 0 &&
              link((d / "priv.gif").c_str(), (d / "priv-link").c_str()) == 0 && WriteFile(d / "s1.json", "{}") &&
              chmod((d / "s1.json").c_str(), 0664) == 0;
     },
     {"/bin/sh", "-c",
      "umask 022 && exec $BIN --headless --frames 1 --gif $D/priv.gif --dump-state $D/s%d.json --capture $D/f%d.png"},
     {}, 0, "",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(GifImages(d / "priv.gif"), 1);
       EXPECT_EQ(Mode(d / "priv.gif"), 0600);
       EXPECT_EQ(Mode(d / "s1.json"), 0664);
       EXPECT_EQ(Mode(d / "f1.png"), 0644);
       EXPECT_EQ(ReadAll(d / "priv-link"), "secret\n");
       EXPECT_EQ(Mode(d / "priv-link"), 0600);
     }},
    // A failed capture ends the run cleanly: the GIF's temporary goes too.
    {"a capture failing mid-run", [](const ScratchDir& d) { return mkdir((d / "f2").c_str(), 0755) == 0; },
     {"--headless", "--frames", "3", "--capture", "$D/f%d", "--gif", "$D/g.gif"}, {}, 1,
     "cannot write $D/f2: Is a directory",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(AllFiles(d.path()), (std::vector<std::string>{"f1", "f2"}));
     }},
    // A closed pipe changes no exit code.
    {"standard error a closed pipe", nullptr, {"--headless", "--frames", "3", "--gif", "$D/g.gif"},
     Err(Stream::kBrokenPipe), 0, "",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(GifImages(d / "g.gif"), 3); }},
    {"a run-time error with standard output a closed pipe", nullptr, {"--headless", "--heap", "0"},
     Out(Stream::kBrokenPipe), 203, "", nullptr},
    {"--gif - into a closed pipe", nullptr, {"--headless", "--frames", "2", "--gif", "-"}, Out(Stream::kBrokenPipe),
     1, "cannot write standard output: Broken pipe", nullptr},
    {"a file-size limit", nullptr,
     {"/bin/sh", "-c", "ulimit -f 64 && exec $BIN --headless --frames 50 --gif $D/g.gif"}, {}, 1,
     "cannot write $D/g.gif: File too large",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_TRUE(AllFiles(d.path()).empty()); }},
    // Outputs are checked before frame 1: nothing is rendered or written.
    {"a capture folder that is missing, for the only frame selected", nullptr,
     {"--headless", "--frames", "20000", "--capture-frames", "20000", "--capture", "$D/nodir/f%d"}, {}, 1,
     "cannot write $D/nodir/f20000: the folder $D/nodir does not exist", nullptr},
    {"a GIF folder that is missing", nullptr,
     {"--headless", "--frames", "3", "--capture", "$D/f%d", "--gif", "$D/nodir/g.gif"}, {}, 1,
     "cannot write $D/nodir/g.gif: the folder $D/nodir does not exist",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_TRUE(AllFiles(d.path()).empty()); }},
    {"a GIF name ending in /", [](const ScratchDir& d) { return mkdir((d / "g").c_str(), 0755) == 0; },
     {"--headless", "--frames", "3", "--capture", "$D/f%d", "--gif", "$D/g/"}, {}, 1,
     "cannot write $D/g/: the name ends in '/', so it names a folder, not a file",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(AllFiles(d.path()), std::vector<std::string>{"g"}); }},
    {"a GIF name that is a folder", nullptr, {"--headless", "--frames", "3", "--gif", "$D"}, {}, 1,
     "cannot write $D: Is a directory", nullptr},
    {"a GIF name of .", nullptr, {"--headless", "--frames", "3", "--gif", "."}, {}, 1, "cannot write .: Is a directory",
     nullptr},
    {"a folder without write permission (root may write anyway; tmpfs cases below)",
     [](const ScratchDir& d) {
       return geteuid() != 0 && mkdir((d / "ro").c_str(), 0755) == 0 && WriteFile(d / "ro/old.gif", "old\n") &&
              chmod((d / "ro").c_str(), 0555) == 0;
     },
     {"--headless", "--frames", "2", "--gif", "$D/ro/old.gif"}, {}, 1,
     "cannot write $D/ro/old.gif: the folder $D/ro is not writable (Permission denied)",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(ReadAll(d / "ro/old.gif"), "old\n");
       chmod((d / "ro").c_str(), 0755);
     }},
    // Two outputs that could write one file are bad usage.
    {"captures and dumps under one pattern", nullptr,
     {"--headless", "--frames", "2", "--capture", "$D/f%d", "--dump-state", "$D/f%d"}, {}, 2,
     "could name the same file", nullptr},
    {"patterns that meet at other frames", nullptr,
     {"--headless", "--frames", "2", "--capture", "$D/a%d", "--dump-state", "$D/a1%03d"}, {}, 2,
     "could name the same file", nullptr},
    {"a GIF named as a capture, spelled otherwise", nullptr,
     {"--headless", "--frames", "2", "--capture", "$D/f%d", "--gif", "$D/./f1"}, {}, 2,
     "--gif '$D/./f1' is also a file of --capture '$D/f%d'", nullptr},
    {"outputs meeting through a linked folder", MakeLinkedFolder,
     {"--headless", "--frames", "2", "--capture", "$D/a/f%d.png", "--dump-state", "$D/b/f%d.png"}, {}, 2,
     "could name the same file",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(AllFiles(d.path()), (std::vector<std::string>{"a", "b"})); }},
    {"a GIF named as a capture through a linked folder", MakeLinkedFolder,
     {"--headless", "--frames", "3", "--capture", "$D/a/f%d.png", "--gif", "$D/b/f2.png"}, {}, 2,
     "--gif '$D/b/f2.png' is also a file of --capture '$D/a/f%d.png'",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(AllFiles(d.path()), (std::vector<std::string>{"a", "b"})); }},
        // The parts after a frame field are normalised too, and folders compared by
    // what they are: nothing is written.
    {"a doubled slash after the field", [](const ScratchDir& d) { return mkdir((d / "d1").c_str(), 0755) == 0; },
     InFolder("--frames 1 --capture 'd%d//f.png' --dump-state 'd%d/f.png'"), {}, 2,
     "--capture 'd%d//f.png' and --dump-state 'd%d/f.png' could name the same file", Holds({"d1"})},
    {"a . after the field", [](const ScratchDir& d) { return mkdir((d / "d1").c_str(), 0755) == 0; },
     InFolder("--frames 1 --capture 'd%d/./f.png' --dump-state 'd%d/f.png'"), {}, 2, "could name the same file",
     Holds({"d1"})},
    {"a .. after the field", [](const ScratchDir& d) { return mkdir((d / "d1").c_str(), 0755) == 0; },
     InFolder("--frames 1 --capture 'd%d/../f1.png' --dump-state 'f%d.png'"), {}, 2, "could name the same file",
     Holds({"d1"})},
    {"a GIF named as a capture through a .. after the field",
     [](const ScratchDir& d) { return mkdir((d / "d1").c_str(), 0755) == 0; },
     InFolder("--frames 1 --capture 'd%d/../a.gif' --gif a.gif"), {}, 2,
     "--gif 'a.gif' is also a file of --capture 'd%d/../a.gif'", Holds({"d1"})},
    {"outputs meeting through a bind mount", BindMountFolder,
     InFolder("--frames 1 --capture a/f%d.png --dump-state b/f%d.png"), {}, 2, "could name the same file",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(umount2((d / "b").c_str(), MNT_DETACH), 0);
       EXPECT_EQ(AllFiles(d.path()), (std::vector<std::string>{"a", "b"}));
     }},
    // Standard output is one target however it is named.
    {"--gif - and captures to /dev/fd/N", nullptr, InFolder("--frames 1 --gif - --capture /dev/fd/%d > out.bin"), {},
     2, "--gif '-' is also a file of --capture '/dev/fd/%d'",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(ReadAll(d / "out.bin"), ""); }},
    {"--gif /dev/stdout and dumps to /dev/fd/N", nullptr,
     InFolder("--frames 1 --gif /dev/stdout --dump-state /dev/fd/%d > out.bin"), {}, 2,
     "--gif '/dev/stdout' is also a file of --dump-state '/dev/fd/%d'",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(ReadAll(d / "out.bin"), ""); }},
    {"a link to /dev/stdout and dumps to /proc/self/fd/N",
     [](const ScratchDir& d) { return symlink("/dev/stdout", (d / "so").c_str()) == 0; },
     InFolder("--frames 1 --gif so --dump-state /proc/self/fd/%d > out.bin"), {}, 2,
     "--gif 'so' is also a file of --dump-state '/proc/self/fd/%d'",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(ReadAll(d / "out.bin"), ""); }},
    // What a frame field names shows only while writing: the first file stays.
    {"a frame field naming a link to the folder",
     [](const ScratchDir& d) { return symlink(".", (d / "e1").c_str()) == 0; },
     InFolder("--frames 1 --capture 'e%d/g1.png' --dump-state 'g%d.png'"), {}, 1,
     "cannot write g1.png: --capture wrote this file in this run, and --dump-state would replace it",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_TRUE(ReadPng(d / "g1.png").ok);
       EXPECT_EQ(AllFiles(d.path()), (std::vector<std::string>{"e1", "g1.png"}));
     }},
    {"a frame field naming a link to the descriptors, with --gif -",
     [](const ScratchDir& d) { return symlink("/dev/fd", (d / "e1").c_str()) == 0; },
     InFolder("--frames 1 --capture 'e%d/1' --gif - > out.bin"), {}, 1,
     "cannot write standard output: --capture wrote this file in this run, and --gif would write into it too",
     [](const ScratchDir& d, const ProcessResult&) {
       // The PNG whole, and nothing after its end chunk.
       EXPECT_TRUE(ReadPng(d / "out.bin").ok);
       const std::string bytes = ReadAll(d / "out.bin");
       EXPECT_EQ(bytes.find("IEND"), bytes.size() - 8);
     }},
    {"frames of one capture naming one file",
     [](const ScratchDir& d) { return mkdir((d / "d1").c_str(), 0755) == 0 && mkdir((d / "d2").c_str(), 0755) == 0; },
     InFolder("--frames 2 --capture 'd%d/../f.png'"), {}, 1,
     "cannot write d2/../f.png: --capture wrote this file for an earlier frame and would replace it",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_TRUE(ReadPng(d / "f.png").ok);
       EXPECT_EQ(AllFiles(d.path()), (std::vector<std::string>{"d1", "d2", "f.png"}));
     }},
    // Relative names still compare, and the folder's loss is a write failure.
    {"two outputs in a working folder that was removed", nullptr,
     {"/bin/sh", "-c",
      "mkdir $D/gone && cd $D/gone && rmdir $D/gone && "
      "exec $BIN --headless --frames 1 --capture f%d.png --dump-state d%d.json"},
     {}, 1, "cannot write f1.png: ", nullptr},
    {"outputs apart", nullptr,
     {"--headless", "--frames", "2", "--capture", "$D/f%d.png", "--dump-state", "$D/f%d.json", "--gif", "$D/f.gif"},
     {}, 0, "",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(AllFiles(d.path()),
                 (std::vector<std::string>{"f.gif", "f1.json", "f1.png", "f2.json", "f2.png"}));
     }},
    // Messages name the real problem.
    {"a GIF of no selected frame", nullptr,
     {"--headless", "--frames", "5", "--capture-frames", "10-20", "--gif", "$D/g.gif"}, {}, 1,
     "cannot write $D/g.gif: --capture-frames 10-20 selects none of the 5 frames shown, and a GIF needs one",
     [](const ScratchDir& d, const ProcessResult&) { EXPECT_TRUE(AllFiles(d.path()).empty()); }},
    {"captures of no selected frame", nullptr,
     {"--headless", "--frames", "5", "--capture-frames", "10-20", "--capture", "$D/f%d"}, {}, 0,
     "warning: --capture-frames 10-20 selects none of the 5 frames shown; nothing was written", nullptr},
    {"control characters in an argument", nullptr, {"--bo\x1b[2J\ngus"}, {}, 2, "'--bo\\x1b[2J\\ngus'",
     [](const ScratchDir&, const ProcessResult& r) { EXPECT_EQ(r.err.find('\x1b'), std::string::npos); }},
    {"a named display that cannot be reached", nullptr, {"--frames", "1"},
     {{}, {}, {"DISPLAY=:99", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}}, 1,
#if TORUS_NO_WINDOW
     "cannot open a window: this build has none",
#else
     "cannot open a window: the display :99",
#endif
     nullptr},
    // --help and --version tell when their text was not written.
    {"--help into a full device", [](const ScratchDir&) { return IsCharDevice("/dev/full"); }, {"--help"},
     Out(Stream::kFile, "/dev/full"), 1, "cannot write to standard output: No space left on device", nullptr},
    {"--version with standard output closed", nullptr, {"--version"}, Out(Stream::kClosed), 1,
     "cannot write to standard output: Bad file descriptor", nullptr},
};

TEST(LauncherHostile, EachCaseEndsAsPromisedAndLeavesNoTemporary) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.setup && !c.setup(dir)) {
      std::printf("skipped here: %s\n", c.what);
      continue;
    }
    std::vector<std::string> args;
    if (c.args.front() != "/bin/sh") args.push_back(kBinary);
    for (const std::string& a : c.args) args.push_back(Expand(a, dir));
    ProcessOptions run = c.run;
    run.out.path = Expand(run.out.path, dir);
    const ProcessResult r = RunProcess(args, run);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(Expand(c.err, dir)), std::string::npos) << r.err;
    if (c.check) c.check(dir, r);
    ExpectNoTemporary(dir.path());
  }
}

using namespace std::chrono_literals;

// Polls until `path` exists (false after 20 s).
bool AwaitFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(LauncherHostile, AStopSignalEndsTheRunAfterTheFrameWithEveryFileComplete) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    // No frame limit: the signal alone ends the run.
    ChildProcess demo({kBinary, "--headless", "--capture", dir / "f%06d.png", "--dump-state", dir / "s%06d.json",
                       "--gif", dir / "g.gif"});
    ASSERT_TRUE(AwaitFile(dir / "s000003.json"));
    demo.Signal(signal);
    const ProcessResult r = demo.Wait();
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    ExpectNoTemporary(dir.path());
    // Each frame in the GIF has its PNG and its state, and each is whole.
    const int frames = GifImages(dir / "g.gif");
    ASSERT_GE(frames, 3);
    std::vector<std::string> expected = {"g.gif"};
    char name[32];
    for (int k = 1; k <= frames; ++k) {
      std::snprintf(name, sizeof name, "f%06d.png", k);
      expected.push_back(name);
      std::snprintf(name, sizeof name, "s%06d.json", k);
      expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(AllFiles(dir.path()), expected);
    // The last of each, written as the signal came, is whole too.
    EXPECT_TRUE(ReadPng(dir / expected[std::size_t(frames) - 1]).ok);
    EXPECT_NO_THROW(nlohmann::json::parse(ReadAll(dir / name)));
  }
}

TEST(LauncherHostile, ASecondSignalEndsAtOnceAndStillRemovesTheTemporaries) {
  ScratchDir dir;
  // Frame 2's capture is a FIFO nobody reads: the run hangs there with the
  // GIF's temporary open, and the first signal cannot end it.
  ASSERT_EQ(mkfifo((dir / "f2").c_str(), 0644), 0);
  ChildProcess demo({kBinary, "--headless", "--capture", dir / "f%d", "--gif", dir / "g.gif"});
  ASSERT_TRUE(AwaitFile(dir / "f1"));
  std::this_thread::sleep_for(100ms);
  demo.Signal(SIGINT);
  std::this_thread::sleep_for(100ms);
  demo.Signal(SIGINT);
  EXPECT_EQ(demo.Wait().exitCode, 128 + SIGINT);
  EXPECT_EQ(AllFiles(dir.path()), (std::vector<std::string>{"f1", "f2"}));
}

TEST(LauncherHostile, OtherSignalsEndAtOnceWithoutATemporary) {
  for (const int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    // The GIF's temporary stays open for the whole run; no core file is made.
    ChildProcess demo({"/bin/sh", "-c",
                       Expand("ulimit -c 0 && exec $BIN --headless --capture $D/f%06d.png --gif $D/g.gif", dir)});
    ASSERT_TRUE(AwaitFile(dir / "f000003.png"));
    demo.Signal(signal);
    EXPECT_EQ(demo.Wait().exitCode, 128 + signal);
    ExpectNoTemporary(dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir / "g.gif"));  // not completed: no stop was asked for
  }
}

// A signal at any moment of a run that makes a temporary every frame: one
// that came between a temporary's making and its registration left it behind.
TEST(LauncherHostile, ASignalAtAnyMomentLeavesNoTemporary) {
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    ScratchDir dir;
    ChildProcess demo({"/bin/sh", "-c", Expand("ulimit -c 0 && exec $BIN --headless --capture $D/f%06d.png", dir)});
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + 7 * run % 60));
    demo.Signal(SIGUSR1);
    demo.Wait();
    ExpectNoTemporary(dir.path());
  }
}

TEST(LauncherHostile, AFifoNamedAsACaptureReceivesThePng) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "p1").c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] { received = ReadAll(dir / "p1"); });
  const ProcessResult r = RunDemo({"--headless", "--frames", "1", "--capture", dir / "p%d"});
  // Should the program have replaced the FIFO instead, the reader still waits
  // for a writer: this one releases it.
  const int writer = open((dir / "p1").c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) close(writer);
  reader.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(received.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(AllFiles(dir.path()), std::vector<std::string>{"p1"});
}

// A disk that fills, a read-only one, and an immutable file, on a small tmpfs.
TEST(LauncherHostile, FullAndReadOnlyDisksKeepWhatIsThere) {
  ScratchDir dir;
  SmallDisk disk(dir / "disk", "600k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string on = dir / "disk";
  ProcessResult r = RunDemo({"--headless", "--frames", "1000", "--capture", on + "/f%04d.png", "--dump-state",
                             on + "/s%04d.json", "--gif", on + "/g.gif"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  ExpectNoTemporary(on);
  const std::vector<std::string> files = AllFiles(on);
  EXPECT_GE(files.size(), 2u);
  for (const std::string& name : files) {
    EXPECT_NE(name, "g.gif");
    if (name.back() == 'g') {
      EXPECT_TRUE(ReadPng(on + "/" + name).ok) << name;
    } else {
      EXPECT_NO_THROW(nlohmann::json::parse(ReadAll(on + "/" + name))) << name;
    }
  }

  // An immutable file and a read-only disk: the old file stays as it was.
  for (const std::string& name : files) std::filesystem::remove(on + "/" + name);
  WriteFile(on + "/old.gif", "old\n");
  int flags = FS_IMMUTABLE_FL;
  const int fd = open((on + "/old.gif").c_str(), O_RDONLY);
  const bool immutable = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  if (immutable) {
    r = RunDemo({"--headless", "--frames", "2", "--gif", on + "/old.gif"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write " + on + "/old.gif: Operation not permitted"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(on + "/old.gif"), "old\n");
    ExpectNoTemporary(on);
    flags = 0;
    const int again = open((on + "/old.gif").c_str(), O_RDONLY);
    ioctl(again, FS_IOC_SETFLAGS, &flags);
    close(again);
  }
  ASSERT_EQ(mount(nullptr, on.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  r = RunDemo({"--headless", "--frames", "2", "--capture", dir / "f%d", "--gif", on + "/old.gif"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write " + on + "/old.gif: the folder " + on + " is not writable (Read-only file system)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadAll(on + "/old.gif"), "old\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "f1"));  // found before frame 1
}

}  // namespace hostile
