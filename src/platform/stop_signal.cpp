// The stop request set by SIGTERM, SIGINT and SIGHUP.
#include "platform/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace korvane::platform {

namespace {

volatile std::sig_atomic_t stopRequested = 0;
// The pipe the handler writes one byte to, so a host blocked on it wakes up; -1 without one.
int wakeRead = -1;
volatile std::sig_atomic_t wakeWrite = -1;

void Wake() {
  const int fd = wakeWrite;
  if (fd < 0) return;
  const int saved = errno;  // the handler must leave errno as the interrupted code had it
  const char byte = 1;
  // A full pipe already says all there is to say; nothing blocks, nothing is retried.
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  errno = saved;
}

extern "C" void OnStopSignal(int) {
  stopRequested = 1;
  Wake();
}

bool OpenWakePipe() {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  for (int fd : fds) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
  }
  wakeRead = fds[0];
  wakeWrite = fds[1];
  return true;
}

}  // namespace

void InstallStopSignals() {
  if (wakeRead < 0) OpenWakePipe();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool StopRequested() { return stopRequested != 0; }

void RequestStop() {
  stopRequested = 1;
  Wake();
}

int StopSignalFd() { return wakeRead; }

}  // namespace korvane::platform
