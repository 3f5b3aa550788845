#include "launcher/stop_signals.h"

#include <unistd.h>

#include "host/output_file.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals whose default is to end the process, but that ask for no stop:
// they end it at once, as they would, only without a temporary left behind.
constexpr int kEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) {
  if (stopSignal == 0) {
    stopSignal = signal;
    return;
  }
  RemoveTemporaries();
  EndBySignal(signal);
}

void OnEndingSignal(int signal) {
  RemoveTemporaries();
  EndBySignal(signal);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // Restarted calls: a write interrupted half-way would otherwise fail.
  action.sa_flags = SA_RESTART;
  // No handler runs inside another.
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  action.sa_handler = OnEndingSignal;
  for (int signal : kEndingSignals) {
    // One ignored from the start (by the parent) ends nothing: it stays ignored.
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

const volatile std::sig_atomic_t* StopRequest() { return &stopSignal; }

int StopSignal() { return stopSignal; }

void EndBySignal(int signal) {
  // Only async-signal-safe calls: this also runs inside the handler.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // the signal was ignored after all
}
