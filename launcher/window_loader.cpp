#include "launcher/window_loader.h"

extern "C" LiveView* TorusCreateWindowView(const WindowOptions* options, std::string* reason);

#if TORUS_NO_WINDOW

// A headless build: there is no window to open.
std::unique_ptr<LiveView> OpenWindowView(const WindowOptions&, std::string& reason) {
  reason = "this build has none (configured with -DTORUS_WINDOW=OFF)";
  return nullptr;
}

#elif TORUS_WINDOW_MODULE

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

// Beside the program in its build folder; in the library folder once installed.
void* LoadModule(std::string& reason) {
  const std::string folder = ProgramFolder();
  if (void* module = dlopen((folder + "libtorus_window.so").c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  if (void* module = dlopen((folder + TORUS_INSTALLED_MODULE).c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  reason = dlerror();
  return nullptr;
}

}  // namespace

std::unique_ptr<LiveView> OpenWindowView(const WindowOptions& options, std::string& reason) {
  // Kept loaded until the process ends: the window's code runs until then.
  void* module = LoadModule(reason);
  if (!module) return nullptr;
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
