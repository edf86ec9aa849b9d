/*
 * Hosts a season list pane in a dialog and moves data between it and the program's calendar.
 * Form_Load hands the pane a copy of the calendar's seasons, the pane does the editing, and
 * OK_Click takes its list back if it differs.
 */
#include "app/curtailment/frmEditSeasons.h"

#include <QVBoxLayout>

#include "app/core/AppCalendar.h"
#include "app/curtailment/CalendarLists.h"
#include "app/model/modSeason.h"
#include "platform/ui/Prompts.h"

frmEditSeasons::frmEditSeasons() : ChartDialog("frmEditSeasons", "Edit Seasons...") {
    auto* layout = new QVBoxLayout(this);
    pane = new SeasonListPane(this, "STANDARD SEASONS");
    layout->addWidget(pane);
    AddButtons(layout);
    // These point at the pane's own controls, so they can be set only once the pane exists.
    lstSeasons = pane->lstSeasons;
    picRemove = pane->picRemove;
    dtpSeasonDate = pane->dtpSeasonDate;
}

void frmEditSeasons::Form_Load() {
    const CollectionRef& global = appCalendar().Seasons;
    // A calendar without seasons gives the pane an empty collection rather than null.
    pane->setSeasons(global ? curtailment::CopySeasons(*global) : std::make_shared<Collection>());
}

// The file is rewritten only when the list changed; a file that cannot be
// written is reported and the dialog stays open.
void frmEditSeasons::OK_Click() {
    AppCalendar& cal = appCalendar();
    const CollectionRef& seasons = pane->Seasons();
    if (!curtailment::SameSeasons(cal.Seasons.get(), seasons.get())) {
        const std::string path = curtailment::SeasonFile();
        // Written first, so the calendar keeps its old seasons if this fails.
        if (!modSeason::WriteSeasonFile(*seasons, path)) {
            ui::prompts().MsgBox("The season file " + path + " could not be written.", ui::mb::Exclamation,
                                 "Edit Seasons");
            return;
        }
        cal.Seasons = seasons;
    }
    ChartDialog::OK_Click();
}
