#pragma once
// Driving the ODBC wizard in tests: an error window that records what it was
// given, and a wizard logged in and past its rules step.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/chart/modChart.h"
#include "app/chart/modControl.h"
#include "app/download/DateRange.h"
#include "app/download/frmDLODBC.h"
#include "app/download/tests/OdbcWizardFixture.h"
#include "app/model/clsLoadshape.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/TreeView.h"

namespace odbcwizard {

// Records the information windows shown while it lives.
class RecordedInfoBoxes : public modChart::ChartServices {
public:
    RecordedInfoBoxes() : before_(&modChart::chartServices()) { modChart::setChartServices(this); }
    ~RecordedInfoBoxes() override { modChart::setChartServices(before_); }
    ProfileSet Profiles() const override { return before_->Profiles(); }
    void InfoBox(const std::string& prompt, int32_t style, const std::string& title) override {
        shown.push_back(title + "|" + std::to_string(style) + "|" + prompt);
    }
    std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override {
        return before_->LoadSetChartLabel();
    }
    std::vector<std::string> shown;

private:
    modChart::ChartServices* before_;
};

// The first rule row made "City begins with <prefix>".
inline void CityBeginsWith(frmDLODBC* w, const std::string& prefix) {
    const frmDLODBC::RuleRow& row = w->RuleRows().at(0);
    row.cboField->setListIndex(modControl::FindItemData(*row.cboField, 5));
    row.cboOperation->setListIndex(modControl::FindItemData(*row.cboOperation, 6));
    row.txtComparisonValue->setText(QString::fromStdString(prefix));
}

// Logs in as `user` and leaves the rules step with every customer whose city
// begins with `prefix`; false when a step stayed.
inline bool ToTreeStep(frmDLODBC* w, const std::string& prefix = "", const std::string& user = "ann",
                       const std::string& password = "pw") {
    w->txtUserName->setText(QString::fromStdString(user));
    w->txtPassword->setText(QString::fromStdString(password));
    w->cmdNext->click();
    if (w->CurrentStep() != 1) return false;
    CityBeginsWith(w, prefix);
    w->cmdNext->click();
    return w->CurrentStep() == 2;
}

// Checks the channel nodes and goes on to the date step.
inline bool ToDateStep(frmDLODBC* w, const std::vector<int>& channels) {
    for (int c : channels) w->tvwProfiles->setChecked("CHANNEL" + std::to_string(c), true);
    w->cmdNext->click();
    return w->CurrentStep() == 3;
}

// The autumn day of FillAutumnDay downloaded: both passes of the repeated hour
// held, each hour's value in a sample of its own, the sum the rows' sum.
inline void ExpectBothPasses(const clsLoadshape& p, dao::Database& db) {
    EXPECT_EQ(p.NumPoints(), 100);
    double sum = 0;
    for (int32_t i = 1; i <= p.NumPoints(); ++i) sum += p.Data(i);
    EXPECT_DOUBLE_EQ(sum, db.Scalar("SELECT SUM(Value) FROM IntervalData WHERE ChannelID = 11").ToDouble());
    for (int k = 0; k < 4; ++k) {
        const double t = Nov3(1, 15 * k);
        const int32_t first = p.SampleNum(t, false), second = p.SampleNum(t, true);
        EXPECT_EQ(second, first + 4) << k;
        EXPECT_EQ((std::multiset<double>{p.Data(first), p.Data(second)}),
                  (std::multiset<double>{100.0 + k, 200.0 + k}))
            << k;
    }
    EXPECT_EQ(p.Data(p.SampleNum(Nov3(0, 45))), 3.0);
    EXPECT_EQ(p.Data(p.SampleNum(Nov3(2, 0))), 300.0);
}

// The hint on the SQL mode in the error text exactly once.
inline void ExpectModeHintOnce(const std::string& text) {
    const std::string hint = "The database did not take the ANSI-89 date literals (#...#); it may need the ANSI-92 "
                             "mode of the Options page.\r\n";
    const size_t at = text.find(hint);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(hint, at + 1), std::string::npos) << text;
}

// From the date step: channel 11 downloaded over 1 January 2009 alone holds
// the interval that ends at the midnight after it.
inline void ExpectEndDaysLastInterval(frmDLODBC* w) {
    w->fraDownloadDates->setDateRangeMethod(4);
    w->fraDownloadDates->setPickerStart(oledate::DateSerial(2009, 1, 1));
    w->fraDownloadDates->setPickerEnd(oledate::DateSerial(2009, 1, 1));
    w->cmdNext->click();
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    clsLoadshapeRef p = w->Loadshapes().Item(1);
    EXPECT_EQ(p->NumPoints(), 96);
    EXPECT_DOUBLE_EQ(p->SampleTime(96), oledate::DateSerial(2009, 1, 2));
    EXPECT_EQ(p->Data(96), 47.5);
}

}  // namespace odbcwizard
