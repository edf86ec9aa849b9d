#pragma once
// The MeterSmart service client: the account request (GetAll) and the data
// request (GetData) over https, the replies read by MeterSmartReplies.h.
//
// Both requests run through inet::GetOnWorker on the wizard's Transfer, so
// the window repaints, the status line follows the transfer states (the
// Transfer's OnState) and the wizard's Cancel (Transfer::Cancel) aborts.
// User name and password travel percent-encoded in the query; the password as
// a secret, so the request is https only and its address is never shown.
// A transport failure (no connection, time-out, a status outside 200-299)
// takes the path of an empty reply, with the reason added.
//
// - RequestSites(user, password): the account's nodes in reply order; raises
//   RuntimeError whose description is the text to show in the "Error"
//   warning box ("Unable to retrieve account information." without a reply,
//   the reply itself when it held no record, the service's text for an error
//   reply). inet::ErrCancelled after Cancel (the quiet cancel code).
// - RequestData(profile, start, stop, login): fills one profile whose Source
//   is a clsSourceMeterSmart; a zero start becomes the profile's StartDate
//   and a zero stop today, both kept by the caller. Answers Stored (1), Skip
//   (5) or Stop (2). The errors 50001 to 50003 (no credentials, refused)
//   bring the login retry: the wizard's boxes when they hold a password for
//   the source's user and were not refused already, else one prompt per
//   refusal; a cancelled prompt, or credentials already refused, go to the
//   choice. Every other failure asks "skip (OK) or stop (Cancel)" in a
//   warning box titled "ID: " & the source's ID. Cancel answers Stop.
// - RefusedReadings(): the readings refused so far for stamps outside the
//   requested days widened by one, for the message at the end of a download.
#include <functional>
#include <string>
#include <vector>

#include "app/download/MeterSmartReplies.h"

namespace inet {
class Transfer;
}

namespace metersmart {

// What the wizard lends a data request: its boxes (trimmed) and its login
// prompt ("Login - MeterSmart", preset with the texts given; false when
// cancelled, else the texts typed, written back).
struct Login {
    std::string username, password;
    std::function<bool(std::string& username, std::string& password)> prompt;
    // Asked when a reply has come: false drops it unstored (the profile left
    // the caller's set meanwhile). None: always stored.
    std::function<bool()> stillWanted;
};

namespace outcome {
constexpr int Stored = 1;
constexpr int Stop = 2;
constexpr int Skip = 5;
}  // namespace outcome

class Client {
public:
    // serviceUrl: the service's base address (setting MeterSmartSettings\ServiceURL).
    Client(std::string serviceUrl, inet::Transfer& transfer);

    std::vector<Node> RequestSites(const std::string& username, const std::string& password);
    int RequestData(clsLoadshape& profile, double& startDate, double& stopDate, Login& login);
    long RefusedReadings() const { return refused_; }

    // "Server stamps ...": the end-of-download note for n refused readings ("" for none).
    static std::string RefusedMessage(long n);

private:
    std::string fetch(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                      const std::string& username, const std::string& password, const std::string& noReply);
    std::string base_;
    inet::Transfer& transfer_;
    long refused_ = 0;
};

}  // namespace metersmart
