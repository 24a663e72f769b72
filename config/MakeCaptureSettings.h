// MakeCaptureSettings: the copy of the capture settings that a start-capture
// request hands the monitor thread (which reads no user-interface data):
// the capture limits of the system settings record and the networks whose
// capture switch is on.
#pragma once

#include <filesystem>

#include "capture/source/CaptureSettings.h"
#include "config/ApplicationState.h"

class CCfgWardline;

// Limits: the fixed-length switch, the capture file size (a negative size
// counts as 0, which no file can be opened with) and the maximum packet
// size as the snap length. Networks: each item of the network map, in the
// map's order, whose record has its capture switch on and an adapter MAC
// text, as (MAC text, network name); the capture code takes the first one
// whose text equals its adapter's exactly. Folder: `folder`, empty for the
// capture folder under the settings folder.
CaptureSettings MakeCaptureSettings(const CCfgWardline& settings, const ApplicationState::NameMap& networks,
                                    const std::filesystem::path& folder = {});
