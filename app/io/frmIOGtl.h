#pragma once
// The wizard of the program's own document file: never shown, it reads the
// paths of Filenames into Loadshapes or writes Loadshapes to the first path.
//
// Cancelled is also set when nothing was done: a save that failed (the old
// file stays and the document keeps its changed flag) and an open in which no
// file could be read. Paths that were not read whole are taken out of
// Filenames, so they never become the current document or a recent file.
#include "app/io/IOWizard.h"

class frmIOGtl : public IOWizard {
    Q_OBJECT
public:
    frmIOGtl();

    std::string ImportFilter() const override { return "Vorlane Files (*.gtl)|*.gtl"; }
    std::string ExportFilter() const override { return "Vorlane File (*.gtl)|*.gtl"; }
    std::string WizardName() const override { return "Vorlane File"; }
    void ShowImport() override;
    void ShowExport() override;

protected:
    void DoImport() override;
    void DoExport() override;
};
