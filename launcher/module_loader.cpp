#include "launcher/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

// The program's own folder, with its final slash.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string folder(path, std::size_t(length));
  folder.resize(folder.rfind('/') + 1);
  return folder;
}

// Beside the program in its build folder; in the module folder once installed.
void* LoadModule(const char* file, std::string& reason) {
  const std::string folder = ProgramFolder();
  if (void* module = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  if (void* module = dlopen((folder + TORUS_INSTALLED_MODULES + file).c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  reason = dlerror();
  return nullptr;
}

}  // namespace

void* ModuleFunction(const char* file, const char* symbol, std::string& reason) {
  void* module = LoadModule(file, reason);
  if (!module) return nullptr;
  void* function = dlsym(module, symbol);
  if (!function) reason = dlerror();
  return function;
}
