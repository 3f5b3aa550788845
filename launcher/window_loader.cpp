/*
 * Opens the window view in one of three ways fixed at build time: a stub that refuses, a lookup in
 * a shared module, or a direct call.
 */
#include "launcher/window_loader.h"

extern "C" LiveView* TorusCreateWindowView(const WindowOptions* options, std::string* reason);

#if TORUS_NO_WINDOW

// A headless build: there is no window to open.
std::unique_ptr<LiveView> OpenWindowView(const WindowOptions&, std::string& reason) {
  reason = "this build has none (configured with -DTORUS_WINDOW=OFF)";
  return nullptr;
}

#elif TORUS_WINDOW_MODULE

#include "launcher/module_loader.h"

std::unique_ptr<LiveView> OpenWindowView(const WindowOptions& options, std::string& reason) {
  using Create = decltype(&TorusCreateWindowView);
  // The cast is unchecked, so the module must be built with the same declaration as above.
  const auto create = reinterpret_cast<Create>(ModuleFunction("libtorus_window.so", "TorusCreateWindowView", reason));
  if (!create) return nullptr;
  return std::unique_ptr<LiveView>(create(&options, &reason));
}

#else

std::unique_ptr<LiveView> OpenWindowView(const WindowOptions& options, std::string& reason) {
  // The returned pointer takes ownership of the view.
  return std::unique_ptr<LiveView>(TorusCreateWindowView(&options, &reason));
}

#endif
