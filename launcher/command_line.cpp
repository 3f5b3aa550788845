#include "launcher/command_line.h"

// POSIX systems pass the bytes as they are; file names are bytes, too.
std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }
