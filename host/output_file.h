// Every output file (PNG frame, scene-state dump, GIF) is written here, whole
// or not at all.
//
// A new file is written under a temporary name in the target's own folder and
// renamed over the target only once complete, so a reader never sees half a
// file and a failure leaves the old file as it was. The temporary is created
// new (O_CREAT | O_EXCL) under an unpredictable name of fixed length, so a
// planted link is never followed and every legal target name still works.
// A target that exists and is not a regular file (a device, a FIFO, the
// descriptors /dev/stdout or /dev/fd/N) is written in place; "-" is standard
// output. A symbolic link to a regular file is replaced, its target untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class OutputFile {
 public:
  OutputFile();
  ~OutputFile();  // an uncommitted file is abandoned
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts writing `path` for the output `option` (its name on the command
  // line, such as "--capture"). False when it cannot be: Error() says why.
  // It never replaces or writes into a file this run wrote before, for
  // another output or the same (host/output_guard.h).
  bool Open(const std::string& path, const std::string& option);
  // Buffered; false once anything failed.
  bool Write(const void* data, std::size_t size);
  // Whether Seek works: for a new or replaced file, not for one written in
  // place or standard output.
  bool Seekable() const;
  // Writes out the buffer and goes on writing at `offset` from the start
  // (a video's header is completed last). False once anything failed.
  bool Seek(std::uint64_t offset);
  // Writes out the buffer and puts the file in place.
  bool Commit();
  // Drops what was written; the temporary goes.
  void Abandon();
  // "cannot write PATH: REASON" after a failure, else empty.
  const std::string& Error() const;
  // Records a failure found by the caller (e.g. its encoder's own message).
  void Fail(const std::string& reason);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Checks, before anything is written, that `path` can be written: its folder
// exists and is writable, and it is no folder itself. False with the message in
// `error` otherwise.
bool CheckOutputTarget(const std::string& path, std::string& error);

// Removes every temporary file still being written. Async-signal-safe, from any
// thread: for the handlers of signals that end the process at once. Windows
// keeps the name of a file still open until the process has ended.
void RemoveTemporaries();
// The same, but each file is closed first, so its name is gone at once on every
// system. Only on the thread that writes the files, as the process ends (a
// run-time error, exit()): the files are left closed.
void CloseAndRemoveTemporaries();
