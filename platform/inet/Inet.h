#pragma once
// Synchronous HTTPS GET over libcurl, answering the reply body as text, for
// the update check and the web downloaders. Certificates and host names are
// verified; plain http is refused. The body is answered whatever the HTTP
// status (an error page comes back as text, as callers expect).
//
// Failures raise RuntimeError with these numbers:
#include <string>

namespace inet {

constexpr long ErrUrlMalformed = 35752;     // the address does not parse
constexpr long ErrProtocol = 35753;         // not https (or http on the loopback in tests)
constexpr long ErrConnect = 35754;          // host not found, refused, TLS failure
constexpr long ErrReceive = 35755;          // the transfer broke off or the reply is too large
constexpr long ErrTimeout = 35761;          // no complete reply within the time-out

// Largest reply accepted.
constexpr long long MaxReplyBytes = 16LL * 1024 * 1024;

// GETs the address and answers the reply body. timeoutSeconds bounds the whole
// transfer (at least 1).
std::string OpenURL(const std::string& url, long timeoutSeconds = 60);

// Test hook: lets http:// reach 127.0.0.1 only, so tests can serve replies
// from a plain local server. Off unless a test turns it on.
void AllowPlainHttpOnLoopback(bool allow);

}  // namespace inet
