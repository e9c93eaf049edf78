// Self-voicing (--speak): the game's lines said aloud by the system's speech service, so a
// player hears the game with no screen reader running. Each line cuts the one before it short,
// as a key does in a game made for the ear: what was said for the last key is stale by now.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvane::app {

class Voice {
 public:
  virtual ~Voice() = default;
  // Stops what is being said and says the line. False, and why, when the service has gone.
  virtual bool Say(std::string_view line, std::string& why) = 0;
};

// Speech Dispatcher on Linux (at $SPEECHD_ADDRESS when that is set, else its usual place,
// started when it is not running); null, and why, when there is none to talk to.
std::unique_ptr<Voice> OpenVoice(std::string& why);

}  // namespace korvane::app
