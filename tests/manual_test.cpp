// The manual page and --help list the same options, with the same value
// names, and exactly the options the parser knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/options.h"

namespace {

// Option name to the name of its value ("" for a flag).
using OptionList = std::map<std::string, std::string>;

std::string Unescape(std::string text) {
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// "--frames N" from the tag of a .TP paragraph: `.B \-\-headless` or
// `.BI \-\-frames " N"`.
void AddTag(const std::string& line, OptionList& options) {
  std::istringstream words(Unescape(line));
  std::string macro, name, value;
  words >> macro >> name;
  std::getline(words, value);
  const std::size_t first = value.find_first_not_of(" \"");
  value = first == std::string::npos ? "" : value.substr(first, value.find('"', first) - first);
  options[name] = value;
}

OptionList ManualOptions(const std::string& path) {
  std::ifstream page(path);
  EXPECT_TRUE(page) << path;
  OptionList options;
  bool inOptions = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
    if (inOptions && line == ".TP" && std::getline(page, line)) AddTag(line, options);
  }
  return options;
}

// Help lines that start with an option: "      --capture-frames LIST frames ...".
OptionList HelpOptions(const std::string& help) {
  OptionList options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, next;
    if (!(words >> name) || name.rfind("--", 0) != 0) continue;
    // An optional value stays with its name: "--verify[=N]".
    if (const std::size_t optional = name.find("[="); optional != std::string::npos) {
      options[name.substr(0, optional)] = name.substr(optional);
      continue;
    }
    words >> next;
    const bool isValue = !next.empty() && next.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
    options[name] = isValue ? next : "";
  }
  return options;
}

TEST(Manual, ListsTheOptionsOfHelpAndOfTheParser) {
  const OptionList manual = ManualOptions(TORUSDEMO_MANUAL);
  const OptionList help = HelpOptions(UsageText());
  EXPECT_EQ(manual, help);
  EXPECT_EQ(manual.at("--frames"), "N");  // the reading of both found the values

  std::vector<std::string> documented;
  for (const auto& [name, value] : manual) documented.push_back(name);
  std::vector<std::string> known = OptionNames();
  std::sort(known.begin(), known.end());
  EXPECT_EQ(documented, known);
}

}  // namespace
