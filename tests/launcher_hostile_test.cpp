// Output files as a careless or hostile user would try them. Every case runs
// the real program; none may leave a temporary file behind.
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
#include "tests/launcher_support.h"

namespace hostile {


using Setup = std::function<bool(const ScratchDir&)>;  // false: this machine cannot set the case up
using Check = std::function<void(const ScratchDir&, const ProcessResult&)>;

// One row of the table below. The test makes a fresh scratch folder, runs setup in it, starts the
// program with args and run, compares the exit code, looks for err in standard error, and then
// calls check while the folder still exists. A row with a null setup or check skips that step.
struct Case {
  const char* what;
  Setup setup;
  // Must not be empty, because the test looks at the first entry. When that entry is "/bin/sh" the
  // list is the whole command; otherwise the program's path is put in front. "$D" in an entry
  // becomes the scratch folder.
  std::vector<std::string> args;
  ProcessOptions run;
  int exitCode;
  // Matched as a substring, so a row can give only the part of a message that matters, and text
  // the system adds around it does no harm.
  std::string err;  // part of standard error ("$D" expanded)
  Check check;
};

// stat follows links, and a path that cannot be read counts as no device. After a run this tells
// whether a device target was written in place: a file renamed over it would be a regular file,
// and the answer would turn false.
bool IsCharDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// lstat looks at the link itself. With stat the link would be followed and S_ISLNK could not be
// true, so a link that was kept and one that was replaced would look alike.
bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The permission bits of `path`; -1 when it cannot be read.
int Mode(const std::string& path) {
  struct stat st {};
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
  // regular file with st_mode 0100600 gives 0600. As no masked value is negative, -1 cannot be
  // mistaken for a mode.
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Folder "a" and "b", a link to it.
bool MakeLinkedFolder(const ScratchDir& d) {
  // The link holds the relative name "a", which is resolved from the folder the link is in, so it
  // leads to the new folder wherever the scratch folder lies and whatever the working folder is.
  return mkdir((d / "a").c_str(), 0755) == 0 && symlink("a", (d / "b").c_str()) == 0;
}

// Folder "a" mounted again at "b"; false where this process may not mount.
bool BindMountFolder(const ScratchDir& d) {
  // After the mount, "a" and "b" are one folder with the same device and inode, yet neither is a
  // link, so resolving links in the two paths would not show that they meet. The mount outlives
  // the program's run, so the case that uses this must detach it in its check. When the mount
  // fails, the case is skipped and there is nothing to detach.
  return mkdir((d / "a").c_str(), 0755) == 0 && mkdir((d / "b").c_str(), 0755) == 0 &&
         mount((d / "a").c_str(), (d / "b").c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// "$BIN ARGS" run in the scratch folder, by the shell: names as a user types them.
std::vector<std::string> InFolder(const std::string& command) {
  // The shell parses the command, so rows can quote patterns and redirect with "> out.bin". The cd
  // makes relative names land in the scratch folder, and exec puts the program in the shell's
  // place, so its exit code is the one the test sees.
  return {"/bin/sh", "-c", "cd $D && exec $BIN --headless " + command};
}

// The case's folder holds exactly `names` (links not followed).
Check Holds(std::vector<std::string> names) {
  // The names are captured by copy, because the returned check runs long after this call has
  // ended. The vectors are compared in order, so names must be given in the order AllFiles lists
  // them.
  return [names](const ScratchDir& d, const ProcessResult&) { EXPECT_EQ(AllFiles(d.path()), names); };
}

// 251 letters and the 4 of ".gif" make 255. A temporary named by adding a suffix to the target's
// name would be too long to create, so the case that uses this passes only if the temporary's name
// is formed in another way.
const std::string kLongName = std::string(251, 'n') + ".gif";  // 255 bytes, the longest name a folder takes

// Redirects standard output alone and leaves the other two members at their defaults. A "$D" in
// the path stays as it is here, since the folder does not exist yet; the test expands it for each
// run.
ProcessOptions Out(Stream kind, std::string path = "") { return {{kind, std::move(path)}, {}, {}}; }
ProcessOptions Err(Stream kind) { return {{}, {kind, ""}, {}}; }

// Rows share no state, as each gets its own folder, so they can be added or moved freely.
// kLongName must stay defined above the table, whose rows copy it during static initialisation.
// Patterns are compared over frames beyond the run: "a%d" and "a1%03d" are refused with --frames
// 2, although they first meet at a1001, which is frame 1001 of one and frame 1 of the other.
const Case kCases[] = {
    // Temporary files are made new under names nobody can plant a link at.
    {"a planted link at a guessable temporary name",
     [](const ScratchDir& d) { return WriteFile(d / "victim", "victim\n"); },
     {"/bin/sh", "-c", "ln -s $D/victim $D/g.gif.tmp$$; exec $BIN --headless --frames 2 --gif $D/g.gif"}, {}, 0, "",
     [](const ScratchDir& d, const ProcessResult&) {
       // "$$" is the shell's process id, and exec keeps that id, so the link sits at the very name
       // a temporary built from the program's own id would have. Had the program opened that name
       // for writing, the GIF would have gone through the link into this file.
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
       // The link must survive: renaming a finished file over it would leave a regular file here
       // and send nothing to standard output. What the link leads to decides this, as the next
       // case shows with a link to a regular file.
       EXPECT_TRUE(IsLink(d / "stdout"));
     }},
    {"a link to a regular file is replaced, its target kept",
     [](const ScratchDir& d) {
       return WriteFile(d / "other", "other\n") && symlink((d / "other").c_str(), (d / "link.gif").c_str()) == 0;
     },
     {"--headless", "--frames", "2", "--gif", "$D/link.gif"}, {}, 0, "",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(ReadAll(d / "other"), "other\n");
       // The name now belongs to a regular file of its own. Together with the unchanged target
       // this shows that the link was replaced and not written through.
       EXPECT_FALSE(IsLink(d / "link.gif"));
       EXPECT_EQ(GifImages(d / "link.gif"), 2);
     }},
    // A replaced file keeps its permission bits, whatever the umask; a hard
    // link to it keeps the old contents. A new file takes the umask.
    {"replaced files keep their permissions",
     [](const ScratchDir& d) {
       // The hard link is made before the run, so it shares the old GIF's inode. The modes are set
       // by chmod because the umask of the test process could narrow those given at creation. 0664
       // is chosen for the state file because umask 022 would cut it to 0644, so keeping it takes
       // more than creating a new file.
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
       // No such file existed before, so the umask decides: 0666 without the bits of 022 is 0644.
       EXPECT_EQ(Mode(d / "f1.png"), 0644);
       // The new GIF is a different inode put under the old name. Writing into the old file would
       // have changed the contents seen through this second name too.
       EXPECT_EQ(ReadAll(d / "priv-link"), "secret\n");
       EXPECT_EQ(Mode(d / "priv-link"), 0600);
     }},
    // A failed capture ends the run cleanly: the GIF's temporary goes too.
    {"a capture failing mid-run", [](const ScratchDir& d) { return mkdir((d / "f2").c_str(), 0755) == 0; },
     {"--headless", "--frames", "3", "--capture", "$D/f%d", "--gif", "$D/g.gif"}, {}, 1,
     "cannot write $D/f2: Is a directory",
     [](const ScratchDir& d, const ProcessResult&) {
       // Frame 1 was captured before frame 2 met the folder "f2", so "f1" stays. There is no "f3",
       // as the run ended there, and no "g.gif", as a GIF cut short is not put in place.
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
       // Root passes permission checks, so the case would not fail as expected there and is
       // skipped. The old file has to be written before the folder becomes 0555, since creating it
       // needs write permission on the folder.
       return geteuid() != 0 && mkdir((d / "ro").c_str(), 0755) == 0 && WriteFile(d / "ro/old.gif", "old\n") &&
              chmod((d / "ro").c_str(), 0555) == 0;
     },
     {"--headless", "--frames", "2", "--gif", "$D/ro/old.gif"}, {}, 1,
     "cannot write $D/ro/old.gif: the folder $D/ro is not writable (Permission denied)",
     [](const ScratchDir& d, const ProcessResult&) {
       EXPECT_EQ(ReadAll(d / "ro/old.gif"), "old\n");
       // Gives the write permission back, because "old.gif" cannot be deleted from a 0555 folder
       // and the scratch folder is to be cleared after the case.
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
       // Detached first, so that the scratch folder no longer contains a mount when it is cleared.
       // MNT_DETACH takes the mount out of the tree at once, even if something still has it in
       // use.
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
       // "e1" leads to ".", so for frame 1 both "e1/g1.png" and "g1.png" are this file. The
       // capture comes first and must still be a whole PNG after the state dump was refused. The
       // exit code is 1, a failed write, and not 2 for bad usage, because the clash came to light
       // during the run.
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
       // A PNG ends with the chunk type "IEND" and a 4-byte checksum, so the type starts 8 bytes
       // before the end: at 92 in a file of 100 bytes. GIF data added behind the image would move
       // the end and break the equality. In an empty file the search gives npos, which differs
       // from the wrapped 0 - 8, so that fails too.
       EXPECT_EQ(bytes.find("IEND"), bytes.size() - 8);
     }},
    {"frames of one capture naming one file",
     [](const ScratchDir& d) { return mkdir((d / "d1").c_str(), 0755) == 0 && mkdir((d / "d2").c_str(), 0755) == 0; },
     InFolder("--frames 2 --capture 'd%d/../f.png'"), {}, 1,
     "cannot write d2/../f.png: --capture wrote this file for an earlier frame and would replace it",
     [](const ScratchDir& d, const ProcessResult&) {
       // "d1/../f.png" and "d2/../f.png" are both this file, and the two folders must exist for
       // the ".." to resolve. Frame 1's image stays whole, and frame 2 is refused.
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
       // The counterpart to the refusals above: names that differ only in their ending do not
       // clash. "f.gif" comes first because '.' sorts before '1'.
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

// Runs the rows one after another. The checks here are EXPECT, not ASSERT, so a failing row is
// reported under its own trace and the rows after it still run.
TEST(LauncherHostile, EachCaseEndsAsPromisedAndLeavesNoTemporary) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.setup && !c.setup(dir)) {
      // Printed instead of using GTEST_SKIP, which would return from the test and drop all later
      // rows. A row skipped this way does not fail the test.
      std::printf("skipped here: %s\n", c.what);
      continue;
    }
    std::vector<std::string> args;
    if (c.args.front() != "/bin/sh") args.push_back(kBinary);
    for (const std::string& a : c.args) args.push_back(Expand(a, dir));
    // A copy, because the table is const and the path has to be expanded for this row's folder.
    // Only the path for standard output is expanded.
    ProcessOptions run = c.run;
    run.out.path = Expand(run.out.path, dir);
    const ProcessResult r = RunProcess(args, run);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Expanded with the same folder as the arguments, because the messages repeat paths as they
    // were given. On failure the whole of standard error is printed, as it is for the exit code.
    EXPECT_NE(r.err.find(Expand(c.err, dir)), std::string::npos) << r.err;
    // Has to run before the folder goes out of scope: it reads the files in it, and for some rows
    // it also undoes the setup, such as a mount or a folder made read-only.
    if (c.check) c.check(dir, r);
    // Holds for successful and failed runs alike; a row whose setup returned false does not get
    // here.
    ExpectNoTemporary(dir.path());
  }
}
}  // namespace hostile
