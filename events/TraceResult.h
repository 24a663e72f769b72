// TraceResult: the trace request and every result object of a trace route.
// The dialog that receives the results is named by a request id of the
// application's registry, so that a result for a dialog closed meanwhile
// is dropped instead of reaching a freed window. The receiver of a posted
// result owns it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct TraceResult {
    std::uint64_t owner = 0;   // request id of the receiving dialog
    std::string text;          // error text of an error or failure result
    bool ok = false;           // a hop that answered
    int timeout = 0;           // milliseconds per echo (request)
    int retries = 0;           // echo requests per hop (request)
    int hops = 0;              // maximum hops (request); the hop's number (results)
    std::string deviceText;    // the dialog's device text
    std::string target;        // the host traced
    int average = 0;
    int minimum = 0;
    int maximum = 0;
    std::array<std::uint8_t, 4> address{}; // IPv4 of the hop, network order
    std::string hopName;
};
