// The command-line parser and the frame-file patterns, in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/options.h"
#include "host/frame_host.h"

// Found by argument lookup from std::vector's comparison, so outside the
// anonymous namespace.
static bool operator==(const FrameRange& a, const FrameRange& b) { return a.first == b.first && a.last == b.last; }

namespace {

// Puts a program name in front, as main would receive it, and runs the real parser on the result.
// The strings die when this returns, so a result that kept pointers into the arguments would
// dangle.
ParsedOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "torusdemo");
  std::vector<const char*> argv;
  // The pointers are taken after the insert above, which may move the strings; args must not
  // change from here on. No null pointer follows the last argument, so the count alone marks the
  // end.
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseOptions(int(argv.size()), argv.data());
}

TEST(Options, DefaultsFollowTheWindow) {
  const ParsedOptions windowed = Parse({});
  // An error ends the test here, so the defaults below are read from a parse that succeeded.
  ASSERT_EQ(windowed.error, "");
  EXPECT_FALSE(windowed.options.headless);
  EXPECT_EQ(windowed.options.fps, 70);
  // The command line refuses 0 for --frames, so 0 here can stand for a count that was not given.
  // The same holds for --scale, which starts at 1.
  EXPECT_EQ(windowed.options.frames, 0u);
  EXPECT_EQ(windowed.options.heapBytes, kDefaultHeapBytes);
  EXPECT_TRUE(windowed.options.captureFrames.empty());
  EXPECT_EQ(windowed.options.scale, 0);

  const ParsedOptions headless = Parse({"--headless"});
  ASSERT_EQ(headless.error, "");
  EXPECT_TRUE(headless.options.headless);
  // Without a window the default pace drops from 70 to 0. The checks below show that this default
  // must not overwrite a pace the user gave, even when --headless comes after it.
  EXPECT_EQ(headless.options.fps, 0);

  // A pace given stays, whatever the order.
  EXPECT_EQ(Parse({"--fps", "30", "--headless"}).options.fps, 30);
  // An explicit 0 is a valid pace and equals the headless default.
  EXPECT_EQ(Parse({"--headless", "--fps=0"}).options.fps, 0);
}

TEST(Options, ReadsEveryOptionInBothSpellings) {
  const ParsedOptions p =
      Parse({"--headless", "--frames=120", "--capture", "out/f%06d.png", "--capture-frames=1,5,120-130",
             "--dump-state", "s%d.json", "--heap=0", "--gif", "a.gif", "--scale=16", "--fullscreen",
             "--square-pixels"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(o.frames, 120u);
  EXPECT_EQ(o.capturePattern, "out/f%06d.png");
  // A single number becomes a range whose ends are equal, so 5 is stored as {5, 5} beside the true
  // range {120, 130}.
  EXPECT_EQ(o.captureFrames, (std::vector<FrameRange>{{1, 1}, {5, 5}, {120, 130}}));
  EXPECT_EQ(o.dumpStatePattern, "s%d.json");
  // 0 is a size the user may ask for, so it must arrive as 0 and not be taken for a missing value.
  EXPECT_EQ(o.heapBytes, 0u);
  EXPECT_EQ(o.gifPath, "a.gif");
  EXPECT_EQ(o.scale, 16);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.squarePixels);

  // The upper-case ending is accepted, and the path keeps the case it was typed in.
  const Options video = Parse({"--video=v.MP4", "--video-size", "1920x1080"}).options;
  EXPECT_EQ(video.videoPath, "v.MP4");
  EXPECT_EQ(video.videoWidth, 1920);
  EXPECT_EQ(video.videoHeight, 1080);
  // The size falls back to 1600 by 1200 when --video-size is absent.
  EXPECT_EQ(Parse({"--video", "-"}).options.videoWidth, 1600);
  EXPECT_EQ(Parse({"--video", "-"}).options.videoHeight, 1200);

  // This is the upper end of the range; 1048577 is refused in ErrorsNameTheProblem.
  EXPECT_EQ(Parse({"--heap", "1048576"}).options.heapBytes, 1048576u);
  // This is 2^64 - 1, the largest unsigned 64-bit number. One more must be reported as an error
  // and not wrap round to 0.
  EXPECT_EQ(Parse({"--frames", "18446744073709551615"}).options.frames, 18446744073709551615u);
  // A value may itself contain '=' or start with a single dash.
  EXPECT_EQ(Parse({"--capture=a=b%d"}).options.capturePattern, "a=b%d");
  // A single dash may start a value, while a word such as '--headless' after an option counts as
  // the next option and leaves the value missing.
  EXPECT_EQ(Parse({"--gif", "-x.gif"}).options.gifPath, "-x.gif");
}

TEST(Options, HelpAndVersionStopTheParse) {
  // The parse ends at --help, so the unknown option behind it is never reported. The stray word
  // after --version below is passed over in the same way.
  const ParsedOptions help = Parse({"--help", "--no-such-option"});
  EXPECT_EQ(help.error, "");
  EXPECT_TRUE(help.options.help);
  const ParsedOptions version = Parse({"--version", "stray"});
  EXPECT_EQ(version.error, "");
  EXPECT_TRUE(version.options.version);
  // Bad input before them is still bad.
  EXPECT_NE(Parse({"--frames", "0", "--help"}).error, "");
}

TEST(Options, ErrorsNameTheProblem) {
  const struct {
    std::vector<std::string> args;
    // The start of the message is enough: rows may leave out a long ending, such as the full list
    // of video names.
    std::string expected;
  } cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-h"}, "unrecognized option '-h'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--", "stray"}, "unexpected argument 'stray'"},
      {{"--frames"}, "option '--frames' needs a value"},
      {{"--capture", "--headless"}, "option '--capture' needs a value"},
      {{"--headless=yes"}, "option '--headless' doesn't take a value"},
      {{"--frames", "0"}, "--frames: expected a whole number from 1 up, got '0'"},
      {{"--frames=-1"}, "--frames: expected a whole number from 1 up, got '-1'"},
      {{"--frames", "18446744073709551616"}, "--frames: expected a whole number from 1 up, got '18446744073709551616'"},
      {{"--frames", "3x"}, "--frames: expected a whole number from 1 up, got '3x'"},
      {{"--frames", "+3"}, "--frames: expected a whole number from 1 up, got '+3'"},
      {{"--frames="}, "--frames: expected a whole number from 1 up, got ''"},
      {{"--fps", "1001"}, "--fps: expected a whole number from 0 to 1000, got '1001'"},
      {{"--heap", "1048577"}, "--heap: expected a whole number from 0 to 1048576, got '1048577'"},
      {{"--scale", "0"}, "--scale: expected a whole number from 1 to 16, got '0'"},
      {{"--scale", "17"}, "--scale: expected a whole number from 1 to 16, got '17'"},
      {{"--capture", "frame.png"}, "--capture: pattern 'frame.png' has no frame-number field such as %06d"},
      {{"--dump-state", "%s.json"}, "--dump-state: pattern '%s.json' has an unsupported field '%s'"},
      {{"--capture-frames", "5-3"}, "--capture-frames: range '5-3' runs backwards"},
      {{"--gif="}, "--gif: the file name is empty"},
      {{"--video", "v.avi"}, "--video: 'v.avi' is not a video name; use .mkv (lossless), .mp4 (H.264), .webm"},
      {{"--video", ".mkv"}, "--video: '.mkv' is not a video name"},
      {{"--video", "v.mp4", "--video-size", "1601x1200"},
       "--video-size 1601x1200: an .mp4 video (H.264, colour at half the resolution) needs an even width and height"},
      {{"--video", "v.mkv", "--video-size", "1920"}, "--video-size: expected WIDTHxHEIGHT such as 1920x1080"},
      {{"--video", "v.mkv", "--video-size", "8193x100"}, "--video-size: expected WIDTHxHEIGHT"},
      {{"--video", "v.mkv", "--video-size", "15x100"}, "--video-size: expected WIDTHxHEIGHT"},
      {{"--video", "v.mkv", "--video-size", "1920X1080"}, "--video-size: expected WIDTHxHEIGHT"},
      {{"--video-size", "1920x1080"}, "--video-size needs --video"},
      {{"--video", "-", "--gif", "-"}, "--gif '-' and --video '-' name the same file"},
      {{"--video", "a.mkv", "--gif", "./a.mkv"}, "--gif './a.mkv' and --video 'a.mkv' name the same file"},
      {{"--capture", "f%d.mkv", "--video", "f7.mkv"}, "--video 'f7.mkv' is also a file of --capture 'f%d.mkv'"},
  };
  for (const auto& c : cases) {
    const std::string error = Parse(c.args).error;
    // Cutting the message to the expected length compares the beginnings. A shorter or empty
    // message stays as it is and fails the comparison.
    EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << "args: " << c.args[0];
    // The launcher's tests expect one line of error before the help pointer, so a message must not
    // hold a line break.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(Options, OutputsThatCouldWriteOneFileAreRefused) {
#ifdef _WIN32
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  // One case joins this folder to a Windows path and sets it against the relative OUT/h%d. The two
  // can match only if relative names are resolved against the current folder.
  const std::string here = std::filesystem::current_path().string();
  // Windows takes either slash for a separator and no letter's case tells
  // two names apart; elsewhere '\\' is part of a name and case counts.
  const struct {
    std::vector<std::string> args;
    // A row that says true collides on both kinds of system; one that says kWindows collides on
    // Windows alone.
    bool collide;
  } cases[] = {
      {{"--capture", "out/f%d", "--dump-state", "out/./f%d"}, true},
      {{"--capture", "out\\f%d.png", "--dump-state", "out\\f%d.json"}, false},
      {{"--capture", "out\\k%d.png", "--gif", "out/k1.png"}, kWindows},
      {{"--capture", "out\\K%d.json", "--dump-state", "out\\k%d.json"}, kWindows},
      {{"--capture", here + "\\out\\h%d", "--dump-state", "OUT/h%d"}, kWindows},
      {{"--capture", "f%d\\A.png", "--dump-state", "f%d/a.png"}, kWindows},  // after the field
      {{"--capture", "out/f%02d.png", "--gif", "Out\\F07.PNG"}, kWindows},
      // Every part after the field is normalised; folders that exist compare
      // by what they are, so a folder and its parent stay apart.
      {{"--capture", "f%d//./a.png", "--dump-state", "f%d/x/../a.png"}, true},
      {{"--capture", "f%d/../a1.png", "--gif", "a1.png"}, true},
      {{"--capture", "f%d/../../a.png", "--gif", "../a.png"}, true},
      {{"--capture", "f%d/../a.png", "--dump-state", "g%d/../a.png"}, true},  // both fields gone
      {{"--capture", "a%d", "--dump-state", "../a%d"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // args is a copy, so the indexes into c.args in the failure text below still point at the two
    // values.
    args.insert(args.begin(), "--headless");
    const std::string error = Parse(args).error;
    // The advice in the message tells a name collision from other errors. The whole error is
    // printed on failure, since a different one would count here as no collision.
    EXPECT_EQ(error.find("give them different names") != std::string::npos, c.collide)
        << c.args[1] << " " << c.args[3] << ": " << error;
  }
}

TEST(Options, VerifyTakesItsEpochsAfterAnEqualsSignAndRunsHeadless) {
  const struct {
    std::vector<std::string> args;
    // A bare --verify means 15, which is also the highest value accepted.
    int epochs;
  } good[] = {{{"--verify"}, 15}, {{"--verify=1"}, 1}, {{"--verify=15"}, 15}, {{"--headless", "--verify=2", "--fps=0"}, 2}};
  for (const auto& c : good) {
    const ParsedOptions parsed = Parse(c.args);
    // Each row must parse before its fields mean anything; a failure here also skips the rows of
    // bad input below.
    ASSERT_EQ(parsed.error, "") << c.args[0];
    EXPECT_EQ(parsed.options.verifyEpochs, c.epochs);
    // Three of the four rows do not give --headless, so --verify itself must turn it on.
    EXPECT_TRUE(parsed.options.headless);
    // The last row gives --fps=0 explicitly, which is allowed with --verify; --fps=70 is refused
    // below.
    EXPECT_EQ(parsed.options.fps, 0);
  }
  EXPECT_TRUE(Parse({}).options.progress);
  EXPECT_FALSE(Parse({"--no-progress"}).options.progress);

  const struct {
    std::vector<std::string> args;
    // The rows put --verify both before and after the option it conflicts with, so the conflict
    // must be found whatever the order. In '--verify 3' the 3 is a stray argument, because the
    // count is read only after '='.
    std::string expected;
  } bad[] = {
      {{"--verify=0"}, "--verify: expected a whole number from 1 to 15, got '0'"},
      {{"--verify=16"}, "--verify: expected a whole number from 1 to 15, got '16'"},
      {{"--verify="}, "option '--verify=' needs a value after '='"},
      {{"--verify", "3"}, "unexpected argument '3'"},
      {{"--no-progress=1"}, "option '--no-progress' doesn't take a value"},
      {{"--verify", "--frames=5"}, "--frames cannot go with --verify"},
      {{"--gif=a.gif", "--verify"}, "--gif cannot go with --verify"},
      {{"--verify", "--capture=f%d.png"}, "--capture cannot go with --verify"},
      {{"--verify", "--fps=70"}, "--fps cannot go with --verify"},
      {{"--verify", "--scale=2"}, "--scale cannot go with --verify"},
  };
  for (const auto& c : bad) {
    const std::string error = Parse(c.args).error;
    EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << "args: " << c.args.front() << " " << c.args.back();
  }
}

TEST(FramePattern, AcceptsOneIntegerField) {
  // CheckFramePattern returns the problem as text, empty for a usable pattern. One d or i field
  // may carry flags, a width and a precision, and %% is a plain percent sign that does not count
  // as a field.
  for (const char* good : {"%d", "%i", "f%06d.png", "out/%-8d|", "%+d", "% 5i", "%.4d", "%08.3d",
                           "100%%/%d", "%d%%"}) {
    EXPECT_EQ(CheckFramePattern(good), "") << good;
  }
  // '%%d' is a percent sign followed by the letter d, so it has no field. Length modifiers, a
  // width taken from an argument and a width or precision of 100 are refused too.
  for (const char* bad : {"", "frame.png", "%%d", "%s", "%x", "%u", "%ld", "%lld", "%5", "%", "x%", "%d%d",
                          "%d-%i", "%*d", "%#d", "%#3d", "%100d", "%.100d", "%d%s"}) {
    EXPECT_NE(CheckFramePattern(bad), "") << bad;
  }
}

TEST(FramePattern, FormatsAnyFrameNumber) {
  EXPECT_EQ(FramePath("f%04d.png", 3), "f0003.png");
  // This is 2^40, which does not fit in 32 bits, so the number must be printed at full width
  // although the pattern says plain %d.
  EXPECT_EQ(FramePath("%d", 1099511627776ull), "1099511627776");
  EXPECT_EQ(FramePath("100%%-%i", 7), "100%-7");
  // The minus flag pads on the right: 42 in a width of 5 gets three spaces after it.
  EXPECT_EQ(FramePath("[%-5d]", 42), "[42   ]");
  EXPECT_EQ(FramePath("%.3d%%", 5), "005%");
}

TEST(FramePattern, OutputsThatCouldShareAName) {
  // Turns the text into a pattern, and reports text that does not parse as a failure without
  // ending the test.
  const auto parsed = [](const char* text) {
    FramePattern pattern;
    EXPECT_EQ(ParseFramePattern(text, pattern), "") << text;
    return pattern;
  };
  const struct {
    const char *a, *b;
    bool collide;
  } pairs[] = {
      {"f%d", "f%06d", true},          // frame 123456 in both
      {"a%d", "a1%d", true},           // a12: frame 12 of one, frame 2 of the other
      {"f%d.png", "f%d.json", false},  // the endings differ
      {"f%d", "f%dx", false},          // a field never prints x
      {"out/f%d", "out/s%d", false},
      {"%5d.png", "%-3d.png", true},   // both print 12345 as it is
  };
  // The question has no direction, so both orders must give the same answer; a check that treats
  // its arguments differently fails on one of the two lines.
  for (const auto& p : pairs) {
    EXPECT_EQ(PatternsMayCollide(parsed(p.a), parsed(p.b)), p.collide) << p.a << " " << p.b;
    EXPECT_EQ(PatternsMayCollide(parsed(p.b), parsed(p.a)), p.collide) << p.b << " " << p.a;
  }
  // Frame 7 padded to three digits gives this name exactly.
  EXPECT_TRUE(PatternNames(parsed("f%03d.png"), "f007.png"));
  EXPECT_TRUE(PatternNames(parsed("f%d"), "f1"));
  EXPECT_FALSE(PatternNames(parsed("f%03d.png"), "f7.png"));  // the field never prints "7" alone
  EXPECT_FALSE(PatternNames(parsed("f%d"), "f0"));            // frames count from 1
  // The text after the f is '.gif', which holds no number for the field to have printed.
  EXPECT_FALSE(PatternNames(parsed("f%d"), "f.gif"));
}

TEST(FrameList, ReadsNumbersAndRanges) {
  std::vector<FrameRange> ranges;
  std::string error;
  ASSERT_TRUE(ParseFrameList("7", ranges, error)) << error;
  EXPECT_EQ(ranges, (std::vector<FrameRange>{{7, 7}}));
  // The vector still holds {7, 7} from the first call, so the result shows that a good list
  // replaces the old content. The items keep the order they were typed in, neither sorted nor
  // merged.
  ASSERT_TRUE(ParseFrameList("3-3,1,10-20,2", ranges, error)) << error;
  EXPECT_EQ(ranges, (std::vector<FrameRange>{{3, 3}, {1, 1}, {10, 20}, {2, 2}}));

  for (const char* bad : {"", ",", "1,", ",1", "1,,2", "0", "0-4", "5-3", "a", "1-", "-3", "1-2-3", "+1", " 1",
                          "1 ", "1.5", "99999999999999999999"}) {
    // The marker is set again on each pass. A list such as '1,,2' has a good first item, and
    // storing it before the error is found would change the marker.
    ranges = {{9, 9}};
    EXPECT_FALSE(ParseFrameList(bad, ranges, error)) << bad;
    EXPECT_NE(error, "") << bad;
    EXPECT_EQ(ranges, (std::vector<FrameRange>{{9, 9}})) << "a bad list leaves the ranges alone: " << bad;
  }
}

}  // namespace
