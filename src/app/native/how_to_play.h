// The "How to play" card: the keys and pad buttons by what they do (the player's own, a
// changed one marked), what the panel's words mean, that the game has no timer and no end,
// and where it saves. Shown in the window before the title on the first start, and whenever
// korvane --how-to-play asks; remembered by a marker file in the state folder.
#pragma once

#include <string>
#include <string_view>

#include "input/bindings.h"
#include "platform/host.h"
#include "platform/kit.h"

namespace korvane::app {

// Draws the whole card on a fresh 640x480 screen.
void DrawCard(platform::Kit& kit, const input::Bindings& bindings, std::string_view savePath);

// Draws the card and waits for any key or button, which goes no further: the keys typed
// before it and with it are thrown away. A closed window throws QuitRequested.
void ShowCard(platform::Host& host, platform::Kit& kit, const input::Bindings& bindings, std::string_view savePath);

// The marker's path: $XDG_STATE_HOME/korvane/how-to-play-shown when that is absolute, else
// $HOME/.local/state/korvane/how-to-play-shown; empty when there is no absolute home either
// (the card then never comes by itself, as nothing could remember it).
std::string CardMarkerPath(const char* xdgStateHome, const char* home);

// Whether the card has been shown: anything at the marker's path counts, and is never opened.
bool CardShown(const std::string& markerPath);

// Makes the marker, an empty file, with its folder (0700) when missing. It is made new and
// never through a symbolic link; one that is there already is left alone. False when it could
// not be made (the card then comes again at the next start).
bool MarkCardShown(const std::string& markerPath);

}  // namespace korvane::app
