// Plays a sound file with an installed player (paplay, else aplay) as a
// process of its own, so that the caller does not wait for the sound to end.
#pragma once

#include <string>

struct LaunchedProgram;

// Starts playing `fileName`. Returns false with `error` saying why when the
// file cannot be read, no player is installed on PATH, or the player cannot
// be started; what the player meets once it runs (no sound device, say) is
// its own affair. `launched`, when given, receives the player's process.
bool PlaySound(const std::string& fileName, std::string& error, LaunchedProgram* launched = nullptr);
