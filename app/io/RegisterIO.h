#pragma once
// Registers the file wizards of this folder in the import-wizard table.
namespace ioforms {
void RegisterImportWizards();
}
