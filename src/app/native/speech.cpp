// Speech through Speech Dispatcher.
#include "app/native/speech.h"

#include <cstdlib>

#if defined(KORVANE_HAVE_SPEECHD)
#include <libspeechd.h>
#endif

namespace korvane::app {

#if defined(KORVANE_HAVE_SPEECHD)

namespace {

// Wraps one open connection to the speech service as a Voice that owns it and closes it when
// destroyed, which is why it can't be copied. OpenVoice makes it, or gives null; a build without
// the library has only the null answer. `why` is written on failure alone.
class DispatcherVoice final : public Voice {
 public:
  explicit DispatcherVoice(SPDConnection* connection) : connection_(connection) {}
  ~DispatcherVoice() override { spd_close(connection_); }
  DispatcherVoice(const DispatcherVoice&) = delete;
  DispatcherVoice& operator=(const DispatcherVoice&) = delete;

  bool Say(std::string_view line, std::string& why) override {
    const std::string text(line);
    // The cancel comes first, or the new line would wait behind the old one. It gives 0 for
    // success, while spd_say gives a message number, so only a negative one is a failure.
    if (spd_cancel(connection_) != 0 || spd_say(connection_, SPD_TEXT, text.c_str()) < 0) {
      why = "Speech Dispatcher stopped answering";
      return false;
    }
    return true;
  }

 private:
  SPDConnection* connection_;
};

}  // namespace

std::unique_ptr<Voice> OpenVoice(std::string& why) {
  // An address the player gave names a server they run; only the usual one is started here.
  const char* address = std::getenv("SPEECHD_ADDRESS");
  // An address set to the empty string counts as unset, so autospawn stays 1.
  const int autospawn = address != nullptr && *address != '\0' ? 0 : 1;
  char* error = nullptr;
  SPDConnection* connection = spd_open2("korvane", "main", nullptr, SPD_MODE_SINGLE, nullptr, autospawn, &error);
  if (connection == nullptr) {
    // `why` takes its own copy of the message, so this must come before the free.
    why = error != nullptr && *error != '\0' ? error : "Speech Dispatcher cannot be reached";
    std::free(error);
    return nullptr;
  }
  std::free(error);
  return std::make_unique<DispatcherVoice>(connection);
}

#else

std::unique_ptr<Voice> OpenVoice(std::string& why) {
#if defined(_WIN32)
  why = "speech through SAPI is not available in this build";
#else
  why = "this korvane was built without Speech Dispatcher";
#endif
  return nullptr;
}

#endif

}  // namespace korvane::app
