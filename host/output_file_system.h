// The system calls under OutputFile, whose logic (buffering, temporaries and
// their registry, the checks and the messages) is host/output_file.cpp: one
// implementation for POSIX (output_file_posix.cpp), one for Windows
// (output_file_windows.cpp). Paths are UTF-8; a call that fails returns the
// errno code whose strerror text is the reason, 0 when it succeeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/file_identity.h"

namespace output_system {

// An open file or folder: a descriptor, or a Windows HANDLE.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// How a path is written.
enum class Target { kNew, kInPlace, kStandardOutput, kFolder };

// The characters that separate folders in a path.
extern const char kSeparators[];
// Whether "C:" names a drive's current folder (and "C:\" the drive itself).
extern const bool kDriveLetters;
// The longest name, terminator included, a signal handler can remove.
inline constexpr std::size_t kRemovableName = 4096;

// EILSEQ for a path the system cannot name (Windows: no valid UTF-8).
int CheckPath(const std::string& path);
// A folder, a file written in place (device, pipe, descriptor) or a new or
// replaced file; never kStandardOutput. `folder` is the folder part of `path`.
Target Classify(const std::string& path, const std::string& folder);

// Standard output; `owned` when `file` is a copy to close.
int OpenStandardOutput(Handle& file, bool& owned);
// An existing file written in place, appended to.
int OpenInPlace(const std::string& path, Handle& file);
// The folder the temporaries are made in and renamed from (kNoHandle where
// names go by full path).
int OpenFolder(const std::string& folder, Handle& handle);
void CloseFolder(Handle folder);
// How the calls below name `name` in `folder` along with the folder's handle.
std::string Within(const std::string& folder, const std::string& name);
// Creates `name` new, failing (EEXIST) on any existing name, a link included.
// When `replaced` (named as Within gives it) is a regular file, the new file
// takes its permissions and, where allowed, its owner; else the defaults.
int CreateNew(Handle folder, const std::string& name, const std::string& replaced, Handle& file);
// Hold off the asynchronous signals from the making of a temporary to its
// registration, so that a signal's clean-up never misses a temporary that is
// already there. Called by the one thread that writes the outputs. Nothing is
// held on Windows, whose console events run on a thread of their own.
void HoldSignals();
void ReleaseSignals();
// Writes part of `data`: `written` is at least one byte when it succeeds.
int WriteSome(Handle file, const char* data, std::size_t size, std::size_t& written);
// Moves the file's position to `offset` from its start.
int Seek(Handle file, std::uint64_t offset);
int Close(Handle file);
// Puts `temporary` in place of the target (`name` in the folder, `path` in full)
// in one step.
int Replace(Handle folder, const std::string& temporary, const std::string& name, const std::string& path);
// Removes `name`. Async-signal-safe for a name shorter than kRemovableName.
void Remove(Handle folder, const char* name);

// What the open `file` is.
FileIdentity Identify(Handle file);
// What `name` (named as Within gives it) in `folder` is: a link itself, not
// what it points to, since a rename replaces the link. Unknown when absent.
// With kNoHandle for the folder `name` is a path from the working folder.
FileIdentity IdentifyEntry(Handle folder, const std::string& name);

// Whether standard output can be written.
int CheckStandardOutput();
// Whether an existing file can be written in place.
int CheckInPlace(const std::string& path);
// Whether `folder` exists, and then in `isFolder` whether it is a folder.
int CheckFolder(const std::string& folder, bool& isFolder);
// Whether a file can be made in `folder`; `probe` is a free name there, as Within gives it.
int CheckWritable(const std::string& folder, const std::string& probe);

// Unpredictable bytes for the temporaries' names.
void RandomBytes(unsigned char* bytes, std::size_t size);

}  // namespace output_system
