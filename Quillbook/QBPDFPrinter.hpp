#pragma once
// A bound book's HTML printed to PDF by Debian's headless Chromium.
//
// Chromium runs with a profile, HOME and cache of its own in a fresh temporary folder that is
// removed afterwards, and no way out to the network: every host name resolves to nothing and
// every connection is sent to a proxy on a closed loopback port. The book is handed over as a
// file in that folder, so nothing else of the machine is named to the browser. Scripts stay on:
// headless printing needs them (with Blink's scripts off no PDF is written), and the bound HTML
// carries none, its converter having removed active content.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// Printing failed: Chromium missing, refused, timed out, or wrote no PDF. The message says which.
struct QBPDFError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct QBPDFPrinter {
    static constexpr std::string_view kDefaultChromium = "/usr/bin/chromium";

    std::filesystem::path chromium{std::string(kDefaultChromium)};
    std::chrono::seconds timeout{120};

    // `html`: a whole document with its style sheet inline. Returns the PDF's bytes.
    std::string print(std::string_view html) const;
};
