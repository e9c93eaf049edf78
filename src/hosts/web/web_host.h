// The browser host: shows the Screen in the page's <canvas>, takes keys from the page, paces
// palette loads on a 60 Hz retrace clock read from requestAnimationFrame time, and waits by
// suspending the program (Asyncify) until an event in the page resumes it, never spinning.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/host.h"
#include "platform/screen.h"

namespace korvane::platform {

// An indexed frame as the canvas takes it: 640x480 RGBA rows, alpha 255.
void ConvertFrameToRgba(const IndexedFrame& frame, std::uint8_t* rgba);

class WebHost final : public Host {
 public:
  explicit WebHost(Screen& screen);

  void WaitRetrace() override;
  std::string PollKey() override;
  void FlushKeys() override;
  void WaitForKey() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;
  void GameSaved() override;

  // Palette loads so far: how many times WaitRetrace has been called.
  std::uint64_t RetraceCount() const override { return retraceCount_; }

  // Puts the Screen on the canvas if it changed since the last time.
  void PresentIfNeeded();

 private:
  void Present();

  Screen& screen_;
  std::unique_ptr<IndexedFrame> frame_ = std::make_unique<IndexedFrame>();
  std::vector<std::uint8_t> rgba_;
  std::uint64_t presentedRevision_ = ~std::uint64_t{0};
  // Retrace n of the current run falls at epoch + n/60 s, in the page's clock (milliseconds).
  double retraceEpoch_ = 0.0;
  std::uint64_t retracesSinceEpoch_ = 0;
  std::uint64_t retraceCount_ = 0;
};

}  // namespace korvane::platform
