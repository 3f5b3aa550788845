// Fatal run-time errors: a one-line message on standard output and the error
// number as exit code. Nothing is released and the display is left as it is.
#pragma once

#include <cstdint>

enum RuntimeErrorCode : int {
  kDivisionByZero = 200,
  kStackOverflow = 202,
  kHeapOverflow = 203,
  kInvalidPointer = 204,
  kFloatOverflow = 205,
  kInvalidFloatOperation = 207,
};

// The location a failing operation reports: the code address the function
// using it returns to. WebAssembly has no code addresses a program can read
// (Emscripten would walk the JavaScript stack, at every use, even where no
// error follows), so there it is the address of a byte kept for each place
// that asks: as good an identification, and free.
#ifdef __EMSCRIPTEN__
#define ERROR_LOCATION() ([] {            \
  static const char kPlace = 0;           \
  return static_cast<const void*>(&kPlace); \
}())
#else
#define ERROR_LOCATION() __builtin_return_address(0)
#endif

// Writes "Runtime error NNN at XXXX:YYYY." CR LF and ends the process with
// exit code `code`. `where` identifies the failing operation (a code address).
[[noreturn]] void RuntimeError(int code, const void* where);

// `cleanup` runs just before a run-time error ends the process, from a signal
// handler too, so it must be async-signal-safe (nullptr: nothing runs).
void SetRuntimeErrorCleanup(void (*cleanup)());

// Turns an overflow of the main stack into run-time error 202. The other
// errors are raised by the operations that detect them (the extended and
// 6-byte arithmetic checks its own faults): no processor trap is needed.
void InstallStackOverflowHandler();
