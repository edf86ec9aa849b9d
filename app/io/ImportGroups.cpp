/*
 * Provides two option groups for import wizards: what becomes of the source files afterwards, and
 * whether the data go into new or existing profiles. In both, the index of the checked radio
 * button is the option number, so the order of the captions must stay in step with the code that
 * uses those numbers. A toggle leads to updateEnabled, which greys out the controls the choice
 * does not need. The first group also exposes its choices as settings and carries them out in
 * Apply; the second only answers which mode and profile were chosen.
 */
#include "app/io/ImportGroups.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/io/AfterImport.h"
#include "app/core/modFile.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

AfterImportGroup::AfterImportGroup(QWidget* parent) : QGroupBox("After Importing", parent) {
    setObjectName("fraPostProcessing");
    auto* l = new QGridLayout(this);
    const char* captions[3] = {"Leave the files where they are", "Permenently delete files which are successfully imported",
                               "Move imported files to the following directory"};
    for (int i = 0; i < 3; ++i) {
        optPostProcess[i] = new QRadioButton(captions[i], this);
        optPostProcess[i]->setObjectName(QString("optPostProcess_%1").arg(i));
        l->addWidget(optPostProcess[i], i, 0, 1, 2);
        // Switching options toggles two buttons, so this runs twice per change; it only reads the
        // state, so the repeat does no harm.
        connect(optPostProcess[i], &QRadioButton::toggled, this, [this] { updateEnabled(); });
    }
    lblMovePath = new QLabel("..\\processed", this);
    lblMovePath->setObjectName("lblMovePath");
    lblMovePath->setFrameShape(QFrame::Box);
    cmdBrowse = new QPushButton("Browse...", this);
    cmdBrowse->setObjectName("cmdBrowse");
    l->addWidget(lblMovePath, 3, 0);
    l->addWidget(cmdBrowse, 3, 1);
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        modCommand::Run("cmdBrowse_Click", [this] {
            std::string folder = ui::prompts().BrowseForFolder("Select the default data directory");
            // An empty answer from the folder dialog keeps the folder chosen before.
            if (!folder.empty()) setMovePath(folder);
        });
    });
    // No toggle has happened yet, so the folder controls have to be greyed out explicitly.
    updateEnabled();
}

// With no button checked the answer is 0, the option that leaves the files alone.
int AfterImportGroup::PostProcessOption() const {
    for (int i = 0; i < 3; ++i)
        if (optPostProcess[i]->isChecked()) return i;
    return 0;
}

// A value other than 1 or 2, such as 7 from a stored setting, becomes 0, so a stray number can
// neither delete nor move files.
void AfterImportGroup::setPostProcessOption(int option) {
    optPostProcess[(option == 1 || option == 2) ? option : 0]->setChecked(true);
    // Checking a button that is already checked emits no signal, hence the direct call.
    updateEnabled();
}

// The label gets a shortened path to fit its width. The full one is kept in movePath_ and the
// tooltip, so the label's text must not be read back as a path.
void AfterImportGroup::setMovePath(const std::string& path) {
    movePath_ = path;
    lblMovePath->setText(QString::fromStdString(modFile::CompactPath(path, 55)));
    lblMovePath->setToolTip(QString::fromStdString(path));
}

void AfterImportGroup::updateEnabled() {
    const bool move = optPostProcess[2]->isChecked();
    lblMovePath->setEnabled(move);
    cmdBrowse->setEnabled(move);
}

// The caption of mode 1 comes from the wizard, since how a matching profile is found depends on
// the file format.
ImportModeGroup::ImportModeGroup(QWidget* parent, const std::string& matchCaption) : QGroupBox("Import Mode", parent) {
    setObjectName("fraImportMode");
    auto* l = new QVBoxLayout(this);
    lblIntro = new QLabel(
        "Do you want to import the data as new profiles, or would you like to append the data to existing ones? If a "
        "match can not be found, the data will be imported as a new profile.",
        this);
    lblIntro->setWordWrap(true);
    l->addWidget(lblIntro);
    const std::string captions[3] = {"Import the data to all new profiles (default)", matchCaption,
                                     "Append data to the following existing profile"};
    for (int i = 0; i < 3; ++i) {
        optImportMode[i] = new QRadioButton(QString::fromStdString(captions[i]), this);
        optImportMode[i]->setObjectName(QString("optImportMode_%1").arg(i));
        l->addWidget(optImportMode[i]);
        connect(optImportMode[i], &QRadioButton::toggled, this, [this] { updateEnabled(); });
    }
    cboMatchProfile = new QComboBox(this);
    cboMatchProfile->setObjectName("cboMatchProfile");
    l->addWidget(cboMatchProfile);
    updateEnabled();
}

// Having no button checked also reads as 0, so after setImportMode(-1) the group shows no choice
// while this returns the default mode.
int ImportModeGroup::ImportMode() const {
    for (int i = 0; i < 3; ++i)
        if (optImportMode[i]->isChecked()) return i;
    return 0;
}

void ImportModeGroup::setImportMode(int mode) {
    if (mode >= 0 && mode <= 2) {
        optImportMode[mode]->setChecked(true);
    } else {
        // Qt does not let the checked button of an exclusive group be unchecked. Exclusivity is
        // therefore lifted from all three before they are cleared, and restored afterwards.
        for (auto* o : optImportMode) o->setAutoExclusive(false);
        for (auto* o : optImportMode) o->setChecked(false);
        for (auto* o : optImportMode) o->setAutoExclusive(true);
    }
    updateEnabled();
}

// The list is kept in listed_ because rows are turned back into profiles by position, and labels
// may repeat. Rows must stay in the order of the set; an empty set leaves nothing selected.
void ImportModeGroup::BuildMatchProfileList(const ProfileSet& open) {
    listed_ = open;
    cboMatchProfile->clear();
    int k = 1;
    for (const auto& p : open) cboMatchProfile->addItem(QString::fromStdString(modLoadshape::ProfileLabel(*p, true)), k++);
    cboMatchProfile->setCurrentIndex(open.Count() > 0 ? 0 : -1);
}

// Rows count from 0 and the set from 1, so row 2 is Item(3). The result is null when no row is
// selected, which callers have to handle.
clsLoadshapeRef ImportModeGroup::MatchProfile() const {
    int i = cboMatchProfile->currentIndex();
    if (i < 0 || i >= listed_.Count()) return nullptr;
    return listed_.Item(i + 1);
}

// Looks for the same profile object, not for an equal label. One that is not in the list clears
// the selection, so MatchProfile then returns null.
void ImportModeGroup::setMatchProfile(const clsLoadshapeRef& profile) {
    int at = -1;
    long k = 0;
    for (const auto& p : listed_) {
        if (p == profile) at = static_cast<int>(k);
        ++k;
    }
    cboMatchProfile->setCurrentIndex(at);
}

// The profile list matters only in mode 2, where the user names the target.
void ImportModeGroup::updateEnabled() { cboMatchProfile->setEnabled(ImportMode() == 2); }

// The rows call back into this group, so the table must not use them once the group is destroyed.
void AfterImportGroup::AddSettingRows(settingstable::Table& table) {
    using settingstable::Row;
    table.Int("PostProcessOption", 0, INT32_MIN, INT32_MAX, [this] { return int32_t(PostProcessOption()); },
              [this](int32_t v) { setPostProcessOption(v); })
        .OneOf({0, 1, 2});
    Row move;
    move.key = "MovePath";
    // The default folder is worked out when the row is added, not when the setting is read.
    move.defaultValue = Variant(afterimport::DefaultMoveFolder());
    move.get = [this] { return Variant(MovePath()); };
    move.set = [this](const Variant& v) { setMovePath(v.ToString()); };
    table.add(move);
}

// Files are handled one by one: a failure is shown with its number and text, and the next path is
// still tried. The option is read once, so it stays the same for the whole run even though message
// boxes may appear in between.
void AfterImportGroup::Apply(const std::vector<std::string>& paths) const {
    const int option = PostProcessOption();
    for (const std::string& path : paths) {
        std::string error;
        long number = 0;
        // After a successful delete the source file is gone, so a document that holds profiles is
        // marked as changed. Leaving or moving the files does not mark it.
        if (!afterimport::Apply(path, option, MovePath(), error, &number))
            ui::prompts().MsgBox("Error #" + std::to_string(number) + ": " + error, ui::mb::OKOnly);
        else if (option == afterimport::option::Delete && !modMain::Document().Profiles.Empty())
            modMain::Document().Changed = true;
    }
}
