// SIGTERM, SIGINT and SIGHUP end the game as Escape does: the handler only notes the request,
// and every host ends the game at its next wait, so a save in progress always finishes first.
#pragma once

namespace korvane::platform {

// main calls this once, before a host opens. System calls interrupted by these signals are
// restarted, so a save's writes never fail because of them.
void InstallStopSignals();

// True once one of the signals has arrived; each host's waits check it and end the game.
bool StopRequested();

// Tests use this to act as if a signal had come.
void RequestStop();

// A file descriptor that becomes readable when a stop is requested, for a host that blocks
// with no timeout: it waits on this as well, so the stop ends the wait at once. Only read it
// to wake up; StopRequested says whether to stop. -1 before InstallStopSignals, or when the
// system gave no pipe (a host then wakes now and then to look).
int StopSignalFd();

}  // namespace korvane::platform
