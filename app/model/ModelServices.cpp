#include "app/model/ModelServices.h"

namespace {
ModelServices& builtIn() {
    static ModelServices s;
    return s;
}
ModelServices* current = nullptr;
}  // namespace

ModelServices& modelServices() { return current ? *current : builtIn(); }

void setModelServices(ModelServices* services) { current = services; }
