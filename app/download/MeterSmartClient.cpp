/*
 * Talks to the MeterSmart service: fetch adds the credentials to the address, runs the request on
 * the shared Transfer and rewords a failure, and the reply's text then goes to ParseAccounts or
 * ParseData. RequestSites hands errors on to its caller, while RequestData settles the
 * RuntimeErrors of its loop itself, by a retry with other credentials or by asking the user to
 * skip or stop. Credentials typed at the prompt are written to both the profile's source and the
 * caller's login. The count of refused readings adds up over all data requests of one Client.
 */
#include "app/download/MeterSmartClient.h"

#include <memory>
#include <set>
#include <utility>

#include "app/core/modDate.h"
#include "app/download/ProfileBounds.h"
#include "app/download/ReplyText.h"
#include "app/download/ServiceFetch.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceMeterSmart.h"
#include "platform/inet/Inet.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace metersmart {
namespace {

const char* kNoAccountReply = "Unable to retrieve account information.";
const char* kNoDataReply = "Unable to retrieve data from server";

// ErrBase itself lies outside the range. It is the number fetch gives a failed transfer, so a
// time-out does not bring up the login prompt.
bool isLoginError(long n) { return n >= ErrMissingCredentials && n <= ErrBase + 3; }

}  // namespace

Client::Client(std::string serviceUrl, inet::Transfer& transfer)
    : base_(std::move(serviceUrl)), transfer_(transfer) {}

std::string Client::RefusedMessage(long n) {
    if (n <= 0) return {};
    return std::to_string(n) + (n == 1 ? " reading was" : " readings were") +
           " left out because the server stamped them outside the requested dates.";
}

std::string Client::fetch(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                          const std::string& username, const std::string& password, const std::string& noReply) {
    if (replytext::Trim(base_).empty())
        throw RuntimeError(ErrBase, "No address is set for the MeterSmart service (MeterSmartSettings, ServiceURL).");
    try {
        // The address is built inside the try block, so one that cannot be parsed is reported in
        // the same words as a failed connection.
        inet::Url url(std::string(replytext::Trim(base_)));
        url.AddPath(path).Add("UID", username).AddSecret("PWD", password);
        for (const auto& [k, v] : query) url.Add(k, v);
        inet::Request request(url);
        request.limitSeconds = dlservice::DownloadTimeout();
        return inet::GetOnWorker(request, transfer_).body;
    } catch (const RuntimeError& e) {
        // Cancel keeps its own number, because RequestData recognises it by that and stops without
        // a message box.
        if (e.Number() == inet::ErrCancelled) throw;
        // No reply: the reason joins the usual words.
        std::string why = e.Description();
        if (!why.empty() && why.back() != '.') why += '.';
        // With "Timed out" as the reason, the data request's text becomes "Unable to retrieve data
        // from server. Timed out." noReply must not be empty, since back() needs a character.
        std::string text = noReply;
        if (text.back() != '.') text += '.';
        throw RuntimeError(ErrBase, text + " " + why);
    }
}

std::vector<Node> Client::RequestSites(const std::string& username, const std::string& password) {
    std::string reply = fetch("/cgi-bin/ppdx.exe/GetAll", {}, username, password, kNoAccountReply);
    if (reply.empty()) throw RuntimeError(ErrBase, kNoAccountReply);
    try {
        return ParseAccounts(reply);
    } catch (const RuntimeError& e) {
        // A reply that made no record is shown as it came (a long one cut).
        if (e.Number() == ErrBase) throw RuntimeError(ErrBase, dlbounds::ServerText(e.Description()));
        // Errors with a number of their own, such as a node listed twice, reach the caller
        // unchanged.
        throw;
    }
}

int Client::RequestData(clsLoadshape& profile, double& startDate, double& stopDate, Login& login) {
    auto source = std::dynamic_pointer_cast<clsSourceMeterSmart>(profile.Source());
    if (!source) throw RuntimeError(vberr::ObjectRequired, "The profile has no MeterSmart source.");
    // Kept outside the loop, so it remembers every refused pair over the retries of this one call.
    std::set<std::pair<std::string, std::string>> refused;
    for (;;) {
        try {
            if (source->Username.empty() || source->Password.empty())
                throw RuntimeError(ErrMissingCredentials, "Missing Username and/or Password");
            // The dates are references: once filled in here they hold for each later pass of the
            // loop and for the caller.
            if (startDate == 0) startDate = profile.StartDate();
            if (stopDate == 0) stopDate = modDate::Today();
            // The site's first day may lie centuries back: refused before anything grows.
            dlbounds::CheckSpan(dlbounds::ChannelOf(profile), profile, startDate, stopDate + 1);
            std::string reply = fetch("/cgi-bin/ppdx.exe/GetData",
                                      {{"ID", source->ID},
                                       {"START", replytext::FormatDate(startDate)},
                                       {"STOP", replytext::FormatDate(stopDate)}},
                                      source->Username, source->Password, kNoDataReply);
            if (reply.empty()) throw RuntimeError(ErrBase, kNoDataReply);
            std::vector<DataRun> runs = ParseData(reply);
            // Asked after the reply is parsed and before StoreData, so an unwanted profile
            // receives no readings.
            if (login.stillWanted && !login.stillWanted()) return outcome::Skip;
            refused_ += StoreData(profile, runs, startDate, stopDate);
            return outcome::Stored;
        } catch (const RuntimeError& e) {
            if (e.Number() == inet::ErrCancelled) return outcome::Stop;
            if (isLoginError(e.Number())) {
                // Blank credentials raise ErrMissingCredentials before a request is made, so that
                // number is not noted as a refusal of the pair.
                if (e.Number() != ErrMissingCredentials) refused.insert({source->Username, source->Password});
                // The wizard's boxes first, once; then one prompt per refusal.
                std::pair<std::string, std::string> boxes{login.username, login.password};
                // Suppose the source holds "ann" with "x" and the boxes "ann" with "y". After "x"
                // is refused, "y" is tried without a prompt; if that is refused too, both pairs
                // are in the set and the prompt follows.
                if (!login.password.empty() && source->Username == login.username && !refused.count(boxes) &&
                    boxes != std::pair{source->Username, source->Password}) {
                    source->Username = login.username;
                    source->Password = login.password;
                    continue;
                }
                std::string user = source->Username, password = source->Password;
                if (login.prompt && login.prompt(user, password)) {
                    user = std::string(replytext::Trim(user));
                    password = std::string(replytext::Trim(password));
                    // Written to login as well, so a later profile of the same user can be retried
                    // from the boxes without another prompt.
                    login.username = source->Username = user;
                    login.password = source->Password = password;
                    // A blank entry or a pair already refused falls through to the message box
                    // instead of being sent again.
                    if (!refused.count({user, password}) && !user.empty() && !password.empty()) continue;
                }
            }
            int answer = ui::prompts().MsgBox(e.Description(), ui::mb::OKCancel | ui::mb::Exclamation,
                                              "ID: " + source->ID);
            return answer == ui::mb::Cancel ? outcome::Stop : outcome::Skip;
        }
    }
}

}  // namespace metersmart
