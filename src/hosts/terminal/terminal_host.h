// The terminal host (--terminal): keys read raw from the terminal the game was started in, the
// game's lines printed there for a screen reader or a braille display to follow, no window and
// no picture. The palette loads keep the 60 Hz retrace clock and the keys wait in the shared
// 15-key queue, so a game played here replays headless to the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/terminal/terminal_keys.h"
#include "input/bindings.h"
#include "input/edge.h"
#include "input/key_queue.h"
#include "platform/host.h"
#include "platform/retrace_clock.h"

namespace korvane::hosts::terminal {

class TerminalHost final : public platform::Host {
 public:
  // Reads keys from the descriptor `input` and writes lines to `output`; a terminal at the
  // input is put in raw mode (no echo, no line editing; Ctrl+C still stops the game) until the
  // host ends. The end of the input (the terminal closed, a hang-up) ends the game as a closed
  // window does.
  TerminalHost(int input, int output, const input::Bindings& bindings);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void WaitRetrace() override;
  std::string PollKey() override;
  void FlushKeys() override;
  void WaitForKey() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;
  std::uint64_t RetraceCount() const override { return retraces_.Count(); }

  // One of the game's lines. It is written when the game next waits for a key, after the keys
  // typed meanwhile have been thrown away, so a key typed once the line is there is never lost.
  void Say(std::string_view line);
  // Writes the lines not yet written; the end of the game calls this (the destructor too).
  void WriteLines();

 private:
  // Reads what the input holds, waiting at most `timeoutMs` (-1: until something comes), and
  // hands the keys it completes to the input edge.
  void Read(int timeoutMs);
  void Queue(const TerminalKey& key);
  void ThrowIfQuit() const;
  double Now() const;
  // How long a held Esc may still wait for the rest of its sequence, in milliseconds.
  int HeldWaitMs() const;

  int input_;
  int output_;
  std::string lines_;  // the lines not yet written
  TerminalKeyDecoder decoder_;
  input::KeyQueue keys_;
  input::InputEdge edge_{keys_};  // every key goes through it, by name, into keys_
  platform::RetraceClock retraces_;
  bool ended_ = false;
  double heldSince_ = 0.0;  // when the decoder began to hold an unfinished sequence
  struct SavedMode;
  std::unique_ptr<SavedMode> saved_;  // the terminal's own mode, put back at the end
};

}  // namespace korvane::hosts::terminal
