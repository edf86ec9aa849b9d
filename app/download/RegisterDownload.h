#pragma once
// Registers this folder's web download wizards and the wizard picker.
namespace download {
void RegisterWizards();
}
