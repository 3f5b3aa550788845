// The program's optional parts (the window, the video) in modules of their own
// beside it, loaded only when asked for, so that a run without them never
// loads their libraries.
#pragma once

#include <string>

// The function `symbol` of the module `file` ("libtorus_window.so"), found
// beside the program in its build folder or in the installed module folder.
// The module stays loaded until the process ends. nullptr with `reason` when
// the module or the function cannot be had.
void* ModuleFunction(const char* file, const char* symbol, std::string& reason);
