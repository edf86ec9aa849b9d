#pragma once
// Opening a web address in the user's browser.
#include <string>

namespace modURL {

// Puts "http://" in front of an address without an http or https scheme (the
// caller's text changes too) and hands it to xdg-open. True when the opener
// could be started; whether a browser then shows the page is not known here.
bool OpenURL(std::string& address);

}  // namespace modURL
