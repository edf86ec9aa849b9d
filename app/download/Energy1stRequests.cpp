/*
 * Both functions build an address the same way: trim the base, append a fixed path, then add the
 * query values, the password apart from the others through AddSecret.
 */
#include "app/download/Energy1stRequests.h"

#include "app/download/ReplyText.h"

namespace energy1st {

inet::Url TreeUrl(const std::string& base, const std::string& username, const std::string& password) {
    inet::Url url(std::string(replytext::Trim(base)));
    url.AddPath("/JVT/jvtdata.php").Add("username", username).AddSecret("passwd", password);
    return url;
}

inet::Url ReadingsUrl(const std::string& base, const std::string& username, const std::string& password, int32_t id,
                      int32_t nodeType, double from) {
    inet::Url url(std::string(replytext::Trim(base)));
    url.AddPath("/JVT/jvtreadings.php")
        .Add("username", username)
        .AddSecret("passwd", password)
        .Add("id", std::to_string(id))
        .Add("type", std::to_string(nodeType));
    // Since 0 leaves the parameter out, OLE day 0 (30 December 1899) cannot be given as a start.
    if (from != 0) url.Add("from", replytext::FormatDateTime(from));
    return url;
}

}  // namespace energy1st
