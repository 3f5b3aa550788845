// Run-time errors on Windows: the processor's faults arrive as structured
// exceptions, caught first by a vectored handler; the x87 status word in the
// fault's context tells which error it was.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/extended.h"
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

// The unmasked x87 exception that faulted; the exception code only names a
// class, and not every system names it as precisely.
int ExtendedFaultCode(const CONTEXT& context, DWORD exception) {
  const unsigned pending = context.FltSave.StatusWord & ~context.FltSave.ControlWord & 0x3f;
  if (pending & 0x01) return kInvalidFloatOperation;  // also a stack fault
  if (pending & 0x04) return kDivisionByZero;
  if (pending & 0x08) return kFloatOverflow;
  if (exception == EXCEPTION_FLT_DIVIDE_BY_ZERO) return kDivisionByZero;
  if (exception == EXCEPTION_FLT_OVERFLOW) return kFloatOverflow;
  return kInvalidFloatOperation;
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  const DWORD exception = info->ExceptionRecord->ExceptionCode;
  const void* where = info->ExceptionRecord->ExceptionAddress;
  switch (exception) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
      Report(kDivisionByZero, where);
    case EXCEPTION_STACK_OVERFLOW:
      Report(kStackOverflow, where);
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_UNDERFLOW:
      Report(ExtendedFaultCode(*info->ContextRecord, exception), where);
    default:
      // Any other exception is not the demo's to report.
      return EXCEPTION_CONTINUE_SEARCH;
  }
}


}  // namespace

void RuntimeError(int code, const void* where) {
  std::fflush(stdout);
  Report(code, where);
}

void SetRuntimeErrorCleanup(void (*cleanup)()) { cleanupHook = cleanup; }

void InstallFaultHandlers() {
  UnmaskExtendedExceptions();
  AddVectoredExceptionHandler(1, OnException);
  // Stack kept back for the handler when the stack overflows.
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
}
