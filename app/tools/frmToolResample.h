#pragma once
// The resample tool: the selected profiles to another sample rate, in place
// or into new profiles. The toolbar's presets call Resample on a hidden form.
#include "app/document/CommandProtocols.h"
#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class frmToolResample : public ui::Form, public ProfileTool, public protocol::ResamplePreset {
    Q_OBJECT
public:
    frmToolResample();
    void setLoadshapes(const ProfileSet& Loadshapes) override;
    const ProfileSet& Loadshapes() const { return loadshapes_; }
    // Resamples every profile; with the form hidden asks whether to make new
    // profiles. Unloads the form unless the copy's title prompt was cancelled.
    void Resample(const ProfileSet& Loadshapes, int32_t SampleRate) override;

    QLabel* lblSampleRate = nullptr;
    QComboBox* cboSampleRate = nullptr;
    QComboBox* cboGroupType = nullptr;
    QLabel* lblGroupType[2] = {nullptr, nullptr};
    QLabel* lblDropped = nullptr;
    QCheckBox* chkNewProfile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void Form_Load() override;

private:
    void cboSampleRate_Click();
    int32_t chosenRate() const;

    ProfileSet loadshapes_;
    int32_t currentRate_ = 0;
};
