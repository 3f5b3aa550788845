// The last guard against outputs that overwrite one another: every file this
// run has written is remembered by what it is (device and inode, on Windows
// volume and file index), standard output also by its descriptor, and no
// output may replace or write into one of them again. This sees what no
// check of the names before frame 1 can: a folder a frame field names, a link
// made during the run.
//
// Every output is written by OutputFile, which takes the output's option name
// in Open, calls ClaimOutput with it before it renames or writes, and
// RecordOutput once the file is there: a new kind of output gives its name
// to OutputFile::Open and is guarded like the others.
#pragma once

#include <string>

#include "host/file_identity.h"

// How an output reaches its file.
enum class OutputAccess {
  kReplace,  // a new file renamed over the name
  kInPlace,  // an existing file, device or pipe written into
};

// Before `option` writes a file (`existing`: the file there now, unknown when
// there is none; `descriptor`: the descriptor written, -1 for a named file):
// empty when that is no file of this run, else the reason, naming both
// options, for "cannot write PATH: REASON".
std::string ClaimOutput(const std::string& option, const FileIdentity& existing, int descriptor, OutputAccess access);

// Remembers that `option` wrote `file` at `path` (or the descriptor, -1 for
// none). A file it renamed into place is forgotten once `path` names another
// (someone removed it, and the system may give its number to a new file).
void RecordOutput(const std::string& option, const std::string& path, const FileIdentity& file, int descriptor,
                  OutputAccess access);
