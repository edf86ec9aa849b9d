/*
 * Holds the one process-wide pointer to the installed services, not owned, which modelServices()
 * checks before handing it out.
 */
#include "app/model/ModelServices.h"

#include <stdexcept>

namespace {
ModelServices* current = nullptr;
}  // namespace

ModelServices& modelServices() {
    if (!current) throw std::logic_error("no model services are installed");
    return *current;
}

void setModelServices(ModelServices* services) { current = services; }
