// The browser host: shows the Screen in the page's <canvas>, takes keys from the page, paces
// palette loads on the shared retrace clock read from the page's clock, and waits by
// suspending the program (Asyncify) until an event in the page resumes it, never spinning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/edge.h"
#include "input/key_queue.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/retrace_clock.h"
#include "platform/screen.h"
#include "platform/shown_screen.h"

namespace korvane::hosts::web {

class WebHost final : public platform::Host {
 public:
  // One host a page: the page's key events reach the one made last.
  explicit WebHost(platform::Screen& screen);

  void WaitRetrace() override;
  std::string PollKey() override;
  void FlushKeys() override;
  void WaitForKey() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;
  void GameSaved() override;

  // Palette loads so far: how many times WaitRetrace has been called.
  std::uint64_t RetraceCount() const override { return retraces_.Count(); }

  // Puts the Screen on the canvas if what it shows changed since the last time.
  void PresentIfNeeded();

  // A touch button's or a tap's key, by its name in the shared table ("Left", "F1", "Esc",
  // or a printable character), queued as it is.
  void QueueKeyName(std::string_view name);
  std::size_t QueuedKeys() const { return keys_.Size(); }
  // The page's keys and pads go through the input edge into the queue.
  input::InputEdge& Edge() { return edge_; }

  // The page's wish to end the game now (to play a recording instead, or a new game after
  // one): every wait from then on passes at once and shows nothing; the program's
  // StoppingHost, above any recording, ends the game. The page wakes a wait for a key itself.
  void RequestStop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_; }

  // Before each game: no stop asked for, no keys waiting, and the retraces counted from 0, so
  // a game's recording has the retraces a native replay of it counts.
  void StartGame();

 private:
  void Present(const platform::ShownScreen::Changes& changes);

  platform::Screen& screen_;
  std::unique_ptr<platform::IndexedFrame> frame_ = std::make_unique<platform::IndexedFrame>();
  // The canvas's pixels, four bytes each, made zeroed in one go: the size-optimised build fills
  // a vector of this size byte by byte, and the first frame waited for that.
  static constexpr std::size_t kRgbaBytes =
      static_cast<std::size_t>(platform::kScreenWidth) * platform::kScreenHeight * 4;
  std::unique_ptr<std::uint8_t[]> rgba_ = std::make_unique<std::uint8_t[]>(kRgbaBytes);
  // The canvas's pixel of each colour, and the colours it was made from: remade only where
  // the colours changed.
  std::array<std::uint32_t, 256> pixels_{};
  std::array<platform::Rgb, 256> pixelColours_{};
  bool pixelsMade_ = false;
  platform::ShownScreen shown_;
  platform::RetraceClock retraces_;  // on the page's clock (performance.now), in seconds
  input::KeyQueue keys_;
  input::InputEdge edge_{keys_};
  bool stopRequested_ = false;
};

}  // namespace korvane::hosts::web
