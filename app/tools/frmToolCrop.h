#pragma once
// "Crop Profile": cuts the profiles to a typed or picked time range, in place
// or into new profiles; also offered without the dialog through Crop.
#include <cstdint>
#include <string>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"
#include "app/document/CommandProtocols.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QMenu;

class frmToolCrop : public ui::Form, public ProfileTool, public protocol::CropPreset {
    Q_OBJECT
public:
    frmToolCrop();
    void setLoadshapes(const ProfileSet& Loadshapes) override;
    // Crops the profiles (method 0: StartTime..EndTime; others: the picks).
    // Hidden, it asks whether to save new profiles. Ends by unloading the form,
    // except when the title prompt of a single new profile is cancelled.
    void Crop(const ProfileSet& Loadshapes, int32_t CropMethod, double StartTime, double EndTime) override;

    double StartTime() const;
    void StartTime(double value);
    double EndTime() const;
    void EndTime(double value);
    // The pick menus' items (0..6), as chosen from the menus.
    void PickStart(int32_t method);
    void PickEnd(int32_t method);
    // Whether a pick item is offered for the set.
    bool PickEnabled(int32_t method) const;

    QDateTimeEdit* dtpStart = nullptr;
    QDateTimeEdit* dtpEnd = nullptr;
    QPushButton* cmdPick[2] = {nullptr, nullptr};
    QLabel* lblDateRange = nullptr;
    QCheckBox* chkNewProfile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void run(const ProfileSet& set, int32_t method, double start, double end, bool newProfiles);
    void UpdateDateRange();
    void popup(int index);
    ProfileSet set_;
    clsLoadshapeRef reference_;
    std::string errors_;
    bool loading_ = false;
};
