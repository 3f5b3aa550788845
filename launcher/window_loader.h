// Opens the window: from the window module where the build makes one, so that
// SDL is loaded only when a window is asked for.
#pragma once

#include <memory>
#include <string>

#include "host/window.h"

// nullptr with `reason` when there is no window to be had.
std::unique_ptr<LiveView> OpenWindowView(const WindowOptions& options, std::string& reason);
