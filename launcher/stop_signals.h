// SIGINT, SIGTERM and SIGHUP end the run as a key would: the first one asks
// the frame host to stop after the frame in progress, so the demo shuts down
// and every requested file is completed; a second one ends the process at
// once, removing the temporary files first.
//
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF and SIGXCPU end the process at
// once, as by default, with no file completed; their handlers only remove
// the temporary files first.
#pragma once

#include <csignal>

// Installs the handlers. Before the window starts, so that SDL leaves them be.
void InstallStopSignals();

// Nonzero once a stop signal came: for FrameHostConfig::stopRequest.
const volatile std::sig_atomic_t* StopRequest();

// The first stop signal, or 0.
int StopSignal();

// Ends the process by `signal` itself, as its default action would, so that
// the parent (a shell loop, say) sees the interruption; exit status 128 + signal.
[[noreturn]] void EndBySignal(int signal);
