#pragma once
// The Energy1st service's two addresses: the node tree and the readings of a
// node. The password goes in as a secret, so the request is https only and
// the address is never shown; values are percent-encoded; the from time (0
// for none) is written "mm/dd/yyyy hh:mm:ss" in every locale. Raises
// RuntimeError inet::ErrUrlMalformed for a base that is no address.
#include <cstdint>
#include <string>

#include "platform/inet/Inet.h"

namespace energy1st {

inet::Url TreeUrl(const std::string& base, const std::string& username, const std::string& password);
inet::Url ReadingsUrl(const std::string& base, const std::string& username, const std::string& password, int32_t id,
                      int32_t nodeType, double from);

}  // namespace energy1st
