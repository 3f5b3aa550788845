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

// Writes "Runtime error NNN at XXXX:YYYY." CR LF and ends the process with
// exit code `code`. `where` identifies the failing operation (a code address).
[[noreturn]] void RuntimeError(int code, const void* where);

// `cleanup` runs just before a run-time error ends the process, from a signal
// handler too, so it must be async-signal-safe (nullptr: nothing runs).
void SetRuntimeErrorCleanup(void (*cleanup)());

// Unmasks the extended-precision invalid-operation, division-by-zero and
// overflow exceptions and turns the resulting processor faults (and a stack
// overflow) into the matching run-time errors. Underflow and inexact results
// stay masked: they are no errors.
void InstallFaultHandlers();
