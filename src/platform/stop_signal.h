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

}  // namespace korvane::platform
