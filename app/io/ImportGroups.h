#pragma once
// The two option groups the import wizards share: "Import Mode" (new profiles,
// append by meter number or property, append to one chosen profile) and
// "After Importing" (leave, delete or move the files read).
#include <QGroupBox>
#include <string>
#include <vector>

#include "app/model/ProfileSet.h"

namespace settingstable {
class Table;
}
class QRadioButton;
class QComboBox;
class QLabel;
class QPushButton;

class AfterImportGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit AfterImportGroup(QWidget* parent);
    QRadioButton* optPostProcess[3];
    QLabel* lblMovePath;
    QPushButton* cmdBrowse;

    // The option chosen (0 when none is); setting 1 or 2 chooses it, anything else 0.
    int PostProcessOption() const;
    void setPostProcessOption(int option);
    // The whole path; the label shows it shortened.
    std::string MovePath() const { return movePath_; }
    void setMovePath(const std::string& path);
    // Its stored settings, PostProcessOption and MovePath, as rows of a wizard's table.
    void AddSettingRows(settingstable::Table& table);
    // Deletes or moves the files as the option says, telling each failure. Once
    // a file is deleted its data live only in the document, which is then
    // marked changed, so closing asks to save them.
    void Apply(const std::vector<std::string>& paths) const;

private:
    void updateEnabled();
    std::string movePath_;
};

class ImportModeGroup : public QGroupBox {
    Q_OBJECT
public:
    // matchCaption: the caption of option 1.
    ImportModeGroup(QWidget* parent, const std::string& matchCaption);
    QLabel* lblIntro;  // what the choice means
    QRadioButton* optImportMode[3];
    QComboBox* cboMatchProfile;

    // The option chosen (0 when none is); setting 0..2 chooses it, anything else none.
    int ImportMode() const;
    void setImportMode(int mode);
    // Fills the profile list from the open profiles and selects the first.
    void BuildMatchProfileList(const ProfileSet& open);
    // The chosen open profile; null when none.
    clsLoadshapeRef MatchProfile() const;
    void setMatchProfile(const clsLoadshapeRef& profile);

private:
    void updateEnabled();
    ProfileSet listed_;
};
