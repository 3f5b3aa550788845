// The command line as UTF-8, whatever the system's own encoding of it.
#pragma once

#include <string>
#include <vector>

// argv[0] to argv[argc-1] in UTF-8. On Windows they are read from the wide
// command line, and the console is set to show UTF-8 output.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
