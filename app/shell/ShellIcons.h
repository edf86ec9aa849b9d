#pragma once
// The pictures of the toolbar keys and pane icons: small drawn badges, one
// colour per group of keys, with the key's initials.
#include <QIcon>
#include <string>

namespace shellicons {
QIcon KeyIcon(const std::string& key);
}
