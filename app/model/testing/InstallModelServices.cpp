// Linked into test and benchmark programs that use the model without the
// program's shell: installs the plain ModelServices (whose values a test may
// set) before main runs.
#include "app/model/ModelServices.h"

namespace {
ModelServices g_services;
const bool g_installed = (setModelServices(&g_services), true);
}  // namespace
