#include "launcher/window_loader.h"

extern "C" LiveView* TorusCreateWindowView(const WindowOptions* options, std::string* reason);

#if TORUS_WINDOW_MODULE

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

// libtorus_window.so in the program's own folder.
std::string ModulePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "libtorus_window.so";
  std::string folder(path, std::size_t(length));
  folder.resize(folder.rfind('/') + 1);
  return folder + "libtorus_window.so";
}

}  // namespace

std::unique_ptr<LiveView> OpenWindowView(const WindowOptions& options, std::string& reason) {
  // Kept loaded until the process ends: the window's code runs until then.
  void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    reason = dlerror();
    return nullptr;
  }
  using Create = decltype(&TorusCreateWindowView);
  const auto create = reinterpret_cast<Create>(dlsym(module, "TorusCreateWindowView"));
  if (!create) {
    reason = dlerror();
    return nullptr;
  }
  return std::unique_ptr<LiveView>(create(&options, &reason));
}

#else

std::unique_ptr<LiveView> OpenWindowView(const WindowOptions& options, std::string& reason) {
  return std::unique_ptr<LiveView>(TorusCreateWindowView(&options, &reason));
}

#endif
