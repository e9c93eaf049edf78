// The stop request on Windows: Ctrl+C, Ctrl+Break and the console closing (or the session
// ending) end the game as Escape does.
#include <windows.h>

#include <atomic>

#include "platform/stop_signal.h"

namespace korvane::platform {

namespace {

std::atomic<bool> stopRequested{false};

// Windows runs this on a thread of its own. For Ctrl+C and Ctrl+Break the process goes on and
// ends the game at its next wait. For a closing console the system ends the process as soon as
// the handler returns (and after a few seconds anyway), so the handler waits: the game reaches
// its next wait, finishes any save in progress, and exits, which ends this thread with it.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stopRequested = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stopRequested = true;
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void InstallStopSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return stopRequested; }

void RequestStop() { stopRequested = true; }

int StopSignalFd() { return -1; }  // no descriptor: the hosts look now and then

}  // namespace korvane::platform
