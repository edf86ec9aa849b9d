#pragma once
// The requests of a web directory: the listing and one file at a time, saved
// into the download folder. Credentials go as Basic authentication over https
// only, never in the address. A file's body streams to a private temporary
// folder inside the download folder and is renamed over the target only when
// it is whole and no error page; anything else leaves the old file as it was.
#include <functional>
#include <string>

#include "platform/inet/Inet.h"

namespace httpdir {

struct Server {
    std::string url, username, password;  // trimmed by the caller
    // Credentials are sent only when both are given.
    bool HasCredentials() const { return !username.empty() && !password.empty(); }
};

// What the user is told when credentials would go over plain http; "" when
// the address may carry them (or none are given). Nothing is sent meanwhile.
std::string RefusedAddressText(const Server& server);
// The listing: the address as typed, with "/dir" when credentials are given.
inet::Request ListingRequest(const Server& server);
// A file: the address, "/" and the name percent-encoded.
inet::Request FileRequest(const Server& server, const std::string& name);

// How a request is run (inet::Get, or GetOnWorker with the wizard's transfer).
using Fetcher = std::function<inet::Reply(const inet::Request&)>;

// The listing's body; a reply that is no data raises RuntimeError with its
// text (ReplyProblem), a status outside 2xx with the server's answer.
std::string FetchListing(const Server& server, const Fetcher& fetch);

enum class Outcome {
    Saved,
    ReplyFailed,  // no data (empty, an error page, a status outside 2xx, too large): the user may skip it
    Failed,       // the transfer or the file failed: the download stops
    Cancelled,
};

struct SaveResult {
    Outcome outcome = Outcome::Failed;
    std::string message;    // for the user; never an address
    long long bytes = 0;    // the saved file's size
    double created = 0;     // its creation time (OLE date, local)
};

// Downloads one listed file into the folder under its name (replacing a file
// of that name); maxBytes bounds the body.
SaveResult SaveFile(const Server& server, const std::string& folder, const std::string& name, long long maxBytes,
                    const Fetcher& fetch);

// The birth time of a file where the file system keeps it, else its
// modification time, as a local OLE date; 0 when the file cannot be read.
double CreationTime(const std::string& path);

}  // namespace httpdir
