#pragma once
// One GET of a download wizard: on a worker, the transfer states on the
// wizard's status line, the wizard's Cancel aborting it. A failure of the
// transfer itself comes back as an empty reply with its reason, so each
// wizard takes its "no reply" path.
#include <string>

#include "platform/inet/Inet.h"

class DLWizard;

namespace dlservice {

// The service's base address: ServiceURL of the wizard's settings section; "" when none is set.
std::string ServiceURL(const std::string& section);
// Settings\DownloadTimeout: the seconds a request may take (inet::Request::limitSeconds);
// 60 when missing, 0 or less, or unreadable.
long DownloadTimeout();
// What a wizard says when no address is set.
std::string NoServiceText(const std::string& wizardName, const std::string& section);

struct Fetched {
    std::string body;         // empty: no reply
    bool cancelled = false;   // the user cancelled: say nothing more
    long error = 0;           // the transfer's failure number, 0 when it got a reply
    std::string reason;       // its description (never an address)
    long responseCode = 0;    // the transfer's response code and text, for the error box
    std::string responseInfo;
};

// While a wizard's request runs: its states on the status line, its Cancel
// aborting the transfer, Next and Back waiting.
class Running {
public:
    Running(DLWizard& wizard, inet::Transfer& transfer);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    DLWizard& wizard_;
};

// Runs the request for the wizard; the wizard's Cancel aborts it meanwhile.
Fetched Fetch(DLWizard& wizard, const inet::Url& url);

}  // namespace dlservice
