// Opens web addresses in the desktop's browser (or app store page). Only http and https
// addresses are handed on; anything else is refused with a log line, so an address read
// from a feed or a setting can never start a program or open a local file.
#pragma once

#include <functional>
#include <string>

namespace ardun {

// True when the address was handed to the opener.
bool openUrl(const std::string& url);

// Whether the address is one openUrl hands on: "http://" or "https://" (any letter case)
// followed by a host, and no control characters, spaces or characters that web addresses
// only carry escaped (" < > \ ^ ` { | }) anywhere.
bool isOpenableUrl(const std::string& url);

// Replaces the launch of the desktop opener (headless runs and tests record instead);
// an empty function restores the real launcher.
using UrlOpener = std::function<void(const std::string& url)>;
void setUrlOpenerForTests(UrlOpener opener);

}  // namespace ardun
