/*
 * Runs a wizard's request and turns its outcome, failure included, into a Fetched. Running ties
 * wizard and transfer together for the length of one request: states go to the wizard, and its
 * Cancel goes to the transfer. Address and time limit come from the registry settings.
 */
#include "app/download/ServiceFetch.h"

#include <cmath>

#include "app/core/modRegistry.h"
#include "app/download/DownloadWizardFrame.h"
#include "app/download/ReplyText.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"

namespace dlservice {

std::string ServiceURL(const std::string& section) {
    return vbstr::Trim(modRegistry::GetRegSetting("", section, "ServiceURL", ""));
}

long DownloadTimeout() {
    const std::string text = modRegistry::GetRegSetting("", "Settings", "DownloadTimeout", "");
    double v = 0;
    if (!replytext::ReadNumber(replytext::Trim(text), v) || !(v > 0)) return inet::DefaultTimeLimitSeconds;
    // Rounding up keeps a fraction such as 0.5 from becoming 0 seconds, and the cap keeps the cast
    // in range.
    return v >= 1e6 ? 1000000L : static_cast<long>(std::ceil(v));
}

std::string NoServiceText(const std::string& wizardName, const std::string& section) {
    return "No address is set for the " + wizardName + " service. Enter it as ServiceURL in the settings section " +
           section + ".";
}

Running::Running(DLWizard& wizard, inet::Transfer& transfer) : wizard_(wizard) {
    // Reset comes first, as it would otherwise wipe out the Cancel below.
    transfer.Reset();
    // Cancel pressed between two requests of a download stops the next one unsent.
    if (wizard.StopRequested()) transfer.Cancel();
    transfer.OnState = [&wizard](int state) { wizard.StateChanged(state); };
    wizard.SetAbort([&transfer] { transfer.Cancel(); });
}

// Without this a later Cancel would call into a transfer that is already gone.
Running::~Running() { wizard_.SetAbort(nullptr); }

Fetched Fetch(DLWizard& wizard, const inet::Url& url) {
    Fetched out;
    inet::Transfer transfer;
    // Declared after transfer, so it is destroyed first and lets go of it in time.
    Running running(wizard, transfer);
    try {
        inet::Request request(url);
        request.limitSeconds = DownloadTimeout();
        out.body = inet::GetOnWorker(request, transfer).body;
    } catch (const RuntimeError& e) {
        out.body.clear();
        out.error = e.Number();
        out.reason = e.Description();
        out.cancelled = transfer.Cancelled() || e.Number() == inet::ErrCancelled;
    }
    // Read on both paths, so a failed request still reports its response code.
    out.responseCode = transfer.ResponseCode();
    out.responseInfo = transfer.ResponseInfo();
    return out;
}

}  // namespace dlservice
