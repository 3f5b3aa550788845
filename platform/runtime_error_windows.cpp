// Run-time errors on Windows. A stack overflow arrives as a structured
// exception, caught first by a vectored handler.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/runtime_error_message.h"
#include "platform/runtime_error.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the executable's load address, from the linker

namespace {

void (*volatile cleanupHook)() = nullptr;

// Builds the message in a fixed buffer and writes it with one WriteFile, so the
// same code serves from the exception handler, on what is left of the stack.
[[noreturn]] void Report(int code, const void* where) {
  const std::uintptr_t offset = std::uintptr_t(where) - std::uintptr_t(&__ImageBase);
  const RuntimeErrorMessage message = FormatRuntimeError(code, offset);
  // Raw bytes to the handle: no text-mode translation doubles the CR.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), message.text, DWORD(message.kLength), &written, nullptr);
  if (cleanupHook) cleanupHook();
  // Ends at once, as _exit does on POSIX: no handlers, destructors or flushes.
  TerminateProcess(GetCurrentProcess(), UINT(code));
  _exit(code);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
    Report(kStackOverflow, info->ExceptionRecord->ExceptionAddress);
  }
  return EXCEPTION_CONTINUE_SEARCH;  // any other exception is not the demo's to report
}

}  // namespace

void RuntimeError(int code, const void* where) {
  std::fflush(stdout);
  Report(code, where);
}

void SetRuntimeErrorCleanup(void (*cleanup)()) { cleanupHook = cleanup; }

void InstallStackOverflowHandler() {
  AddVectoredExceptionHandler(1, OnException);
  // Stack kept back for the handler when the stack overflows.
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
}
