// CleanNetworkName: a name learnt from the network (a DNS or NetBIOS name,
// a name a frame carried) made fit to show and to write. Such a name is
// whatever another machine chose to send: it may hold control characters,
// line breaks, invisible text-direction overrides that make it read as
// another name, bytes that are not UTF-8 at all, or be of any length. Every
// window, log line, mail and file that carries such a name passes it
// through here, so that one host reads the same everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most characters (code points) a cleaned name keeps.
inline constexpr std::size_t kMaxNetworkNameLength = 255;

// The UTF-8 name without C0 and C1 controls, DEL, line and paragraph
// separators and format controls (bidi marks and overrides, zero-width
// characters, ...), and without bytes that are not well-formed UTF-8;
// cut after kMaxNetworkNameLength characters, never inside one.
std::string CleanNetworkName(std::string_view name);
