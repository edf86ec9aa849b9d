#pragma once
// Driving the ODBC wizard in tests: an error window that records what it was
// given, and a wizard logged in and past its rules step.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <ctime>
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

// The note on the autumn day of FillAutumnDay, whose two passes only the
// server's order tells apart.
inline std::string MaySwapNote() {
    return "Adams (Lighting) [RequestData] -- Customer Adams, channel 11: 2024-11-03 holds two readings for a time of "
           "the repeated hour and the database does not say which came first; the two may be swapped.\r\n";
}

// The computer's zone while it lives.
class ScopedZone {
public:
    explicit ScopedZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedZone() {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

// The autumn day of FillAutumnDay (New York's repeated hour) downloaded on a
// computer in Berlin, whose clock names 01:00 to 01:45 once that day: each
// time keeps one of its two readings, the other is named in the note, left
// out and not counted.
inline void ExpectOnePassKeptAndTheOtherNamed(const clsLoadshape& p, const std::string& errorText, dao::Database& db) {
    EXPECT_EQ(p.NumPoints(), 96);
    double sum = 0;
    for (int32_t i = 1; i <= p.NumPoints(); ++i) sum += p.Data(i);
    double leftOut = 0;
    std::string shown;
    for (int k = 0; k < 4; ++k) {
        const double kept = p.Data(p.SampleNum(Nov3(1, 15 * k)));
        EXPECT_TRUE(kept == 100 + k || kept == 200 + k) << kept;
        const int other = kept == 100 + k ? 200 + k : 100 + k;
        leftOut += other;
        shown += (k ? ", 01:" : "01:") + std::string(k ? std::to_string(15 * k) : "00") + " " + std::to_string(other);
    }
    EXPECT_DOUBLE_EQ(sum + leftOut, db.Scalar("SELECT SUM(Value) FROM IntervalData WHERE ChannelID = 11").ToDouble());
    EXPECT_EQ(p.Data(p.SampleNum(Nov3(0, 45))), 3.0);
    EXPECT_EQ(p.Data(p.SampleNum(Nov3(2, 0))), 300.0);
    EXPECT_EQ(errorText, "Adams (Lighting) [RequestData] -- Customer Adams, channel 11: 4 rows of 2024-11-03 left out "
                         "and not counted, their samples on this computer's clock (W. Europe Standard Time) held by "
                         "earlier rows: " + shown + ".\r\n");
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
