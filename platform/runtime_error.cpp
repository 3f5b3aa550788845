#include "platform/runtime_error.h"

#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/runtime_error_message.h"

#ifdef __EMSCRIPTEN__
// WebAssembly locations are addresses in the program's memory already.
constexpr std::uintptr_t kProgramStart = 0;
#else
extern "C" char __executable_start;  // provided by the GNU linker
const std::uintptr_t kProgramStart = std::uintptr_t(&__executable_start);
#endif

namespace {

void (*volatile cleanupHook)() = nullptr;

// Builds the message in a fixed buffer and writes it with one write(2), so the
// same code serves from a signal handler.
[[noreturn]] void Report(int code, const void* where) {
  const std::uintptr_t offset = std::uintptr_t(where) - kProgramStart;
  const RuntimeErrorMessage message = FormatRuntimeError(code, offset);
  if (write(STDOUT_FILENO, message.text, message.kLength) < 0) {
    // Nothing more can be done: the exit code still tells the error.
  }
  if (cleanupHook) cleanupHook();
  _exit(code);
}

#ifndef __EMSCRIPTEN__
// The address of the instruction a signal interrupted, from the machine
// registers the kernel saved.
const void* FaultingInstruction(void* context) {
  [[maybe_unused]] const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<const void*>(uc->uc_mcontext.pc);
#else
  return nullptr;
#endif
}

char* stackLow = nullptr;
char* stackHigh = nullptr;

void OnSegmentationFault(int signal, siginfo_t* info, void* context) {
  char* address = static_cast<char*>(info->si_addr);
  // A fault in the guard area just below the main stack is a stack overflow.
  if (address >= stackLow - 65536 && address < stackHigh) {
    Report(kStackOverflow, FaultingInstruction(context));
  }
  // Any other fault is not the demo's to report: let it take its usual course.
  ::signal(signal, SIG_DFL);
}

#endif

}  // namespace

void RuntimeError(int code, const void* where) {
  std::fflush(stdout);
  Report(code, where);
}

void SetRuntimeErrorCleanup(void (*cleanup)()) { cleanupHook = cleanup; }

#ifdef __EMSCRIPTEN__
// WebAssembly has no signals: the stack is the browser's.
void InstallStackOverflowHandler() {}
#else
void InstallStackOverflowHandler() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
    stackLow = static_cast<char*>(base);
    stackHigh = stackLow + size;
  }
  // The stack-overflow handler needs a stack of its own.
  static char alternateStack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = alternateStack;
  alternate.ss_size = sizeof alternateStack;
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnSegmentationFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
}
#endif
