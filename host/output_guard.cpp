#include "host/output_guard.h"

#include <vector>

#include "host/output_file_system.h"

namespace {

struct Written {
  std::string option, path;
  FileIdentity file;
  int descriptor;
  OutputAccess access;
};

// Only the thread that writes the outputs reads and adds to it.
std::vector<Written> written;

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// Whether `w` still names the file it wrote; a file written in place (a
// device, a pipe, standard output) stays what it is.
bool StillThere(const Written& w) {
  return w.access == OutputAccess::kInPlace ||
         SameFile(output_system::IdentifyEntry(output_system::kNoHandle, w.path), w.file);
}

}  // namespace

std::string ClaimOutput(const std::string& option, const FileIdentity& existing, int descriptor, OutputAccess access) {
  for (const Written& w : written) {
    const bool same = SameFile(w.file, existing) || (descriptor >= 0 && w.descriptor == descriptor);
    if (!same || !StillThere(w)) continue;
    const char* verb = access == OutputAccess::kReplace ? "replace it" : "write into it too";
    if (w.option == option) return option + " wrote this file for an earlier frame and would " + verb;
    return w.option + " wrote this file in this run, and " + option + " would " + verb +
           "; give them different names";
  }
  return "";
}

void RecordOutput(const std::string& option, const std::string& path, const FileIdentity& file, int descriptor,
                  OutputAccess access) {
  if (file.known || descriptor >= 0) written.push_back({option, path, file, descriptor, access});
}
