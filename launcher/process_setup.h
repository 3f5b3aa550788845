// What the process asks of its system before the run: the command line in
// UTF-8, failed writes reported as errors, standard streams that exist.
#pragma once

#include <string>
#include <vector>

// argv[0] to argv[argc-1] in UTF-8. On Windows they are read from the wide
// command line, and the console is set to show UTF-8 output.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// A closed pipe or a file-size limit is a failed write, reported like any
// other, not a signal that ends the process with some other exit code.
void TreatWriteSignalsAsErrors();

// Standard input, output and error, where closed, are opened on the null
// device, so that no output file is opened as one of them and later written
// by accident.
void GuardStandardDescriptors();

// Standard error is a terminal (on Windows a console) that a line drawn in
// place of itself may go to.
bool StandardErrorIsTerminal();
