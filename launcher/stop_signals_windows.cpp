// On Windows the console's events stand for the stop signals: Ctrl+C for
// SIGINT; Ctrl+Break and the closing of the console, the end of the session
// or of the system for SIGTERM. They end the run as a key would, and exit codes
// are those of the signals, 128 + the number.
#include <windows.h>

#include <cstdlib>

#include "host/output_file.h"
#include "launcher/stop_signals.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

// Runs in a thread of its own that Windows starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  if (stopSignal != 0) {
    RemoveTemporaries();
    EndBySignal(signal);
  }
  stopSignal = signal;
  // After these three Windows ends the process as soon as the handler returns:
  // it waits here while the main thread finishes the run and exits.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void InstallStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

const volatile std::sig_atomic_t* StopRequest() { return &stopSignal; }

int StopSignal() { return stopSignal; }

void EndBySignal(int signal) { _exit(128 + signal); }
