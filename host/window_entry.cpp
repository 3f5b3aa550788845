// The window's entry point under a plain C name, so that the launcher can find
// it in the window module it loads.
#include "host/window.h"

extern "C" LiveView* TorusCreateWindowView(const WindowOptions* options, std::string* reason) {
  return WindowView::Create(*options, *reason).release();
}
