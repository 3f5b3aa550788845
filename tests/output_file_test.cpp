// The output writer's guard: a file this run wrote is never replaced by
// another output, whatever name reaches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "tests/scratch_dir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `text` to `path` for `option`; the writer's error, empty when written.
std::string WriteOutput(const std::string& path, const std::string& option, const std::string& text) {
  OutputFile file;
  if (file.Open(path, option) && file.Write(text.data(), text.size())) file.Commit();
  return file.Error();
}

TEST(OutputFile, NeverReplacesAFileAnotherOutputWroteInThisRun) {
  ScratchDir dir;
  ASSERT_EQ(WriteOutput(dir / "first", "--capture", "capture"), "");
  // A name made during the run for the same file, then the name itself.
  std::filesystem::create_hard_link(dir / "first", dir / "second");
  for (const std::string& name : {dir / "second", dir / "first"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteOutput(name, "--dump-state", "dump"),
              "cannot write " + name +
                  ": --capture wrote this file in this run, and --dump-state would replace it; give them different names");
  }
  EXPECT_EQ(ReadAll(dir / "first"), "capture");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"first", "second"}));  // and no temporary

  // A file of this run that was removed is forgotten: the system may give
  // its number to the next new file.
  std::filesystem::remove(dir / "first");
  std::filesystem::remove(dir / "second");
  std::ofstream(dir / "other") << "other";
  EXPECT_EQ(WriteOutput(dir / "other", "--dump-state", "dump"), "");
  EXPECT_EQ(ReadAll(dir / "other"), "dump");
}

}  // namespace
