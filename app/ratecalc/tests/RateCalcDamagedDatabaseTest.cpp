// A rates database damaged outside the program, met through the rate calculator
// view: the user is told which file, table and column are at fault.
#include <gtest/gtest.h>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/ratecalc/frmViewRateCalc.h"
#include "app/tariff/CRateIO.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/ScriptedPrompts.h"

#include <string>
#include <vector>

TEST(RateCalcDamagedDatabase, TheBillOfATariffWithAMissingColumnNamesTheFileTableAndColumn) {
    viewtest::freshDocument();
    modRegistry::DeleteRegKeyTree("", frmViewRateCalc::Section);
    ui::ScriptedPrompts prompts;
    const std::string db = testing_home::makeTempDir("damaged") + "/rates.db";
    {
        CRateIO io;
        io.SetRateDBName(db);
        auto r = std::make_shared<CRate>();
        r->s_ReferenceName = "Flat";
        r->b_ElectricRate = -1;
        r->o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_PricePerUnit = 0.1f;
        io.Rate(r);
        ASSERT_EQ(io.nSaveRateToDatabase(false), 0);
        io.Database().Execute("ALTER TABLE SeasonData DROP COLUMN fCustomerCharge");
    }
    modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(db));

    auto u = std::make_shared<clsUnit>();
    u->Name = u->ConsumptionUnit = "kWh";
    u->DemandUnit = "kW";
    u->DemandSampleRate = 3600;
    u->IsConsumable = true;
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = "A";
    p->TimeZone(modTimeZone::GetUTCTimeZone());
    p->Units(u);
    p->SampleRate(3600);
    p->MeasurementType(MeasurementTypeCode::EndOfInterval);
    p->StartTime(oledate::DateSerial(2010, 1, 1) + 1.0 / 24);
    p->CopyYVectorIn(std::vector<double>(31 * 24, 1.0), DemandFlag::Raw, true);

    auto* view = ui::Load<frmViewRateCalc>();
    ASSERT_EQ(view->lstRates[0]->ListCount(), 1);
    modMain::AddProfiles(ProfileSet{p});
    modMain::Document().ReferenceProfile = p;
    viewtest::host().statusTexts.clear();
    view->picShowAll_Click(0);
    view->tmrUpdateDisplay_Timer();
    view->tmrUpdateDisplay_Timer();

    const std::string told =
        "The rates database " + db + " is damaged: its table SeasonData has no column fCustomerCharge.";
    std::vector<std::string> seen = viewtest::host().statusTexts;
    for (const auto& shown : prompts.shown()) seen.push_back(shown.text);
    bool found = false;
    for (const std::string& s : seen) found = found || s.find(told) != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(seen);
    ui::Unload(view);
    viewtest::freshDocument();
}
