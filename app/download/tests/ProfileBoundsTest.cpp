// The limits of what one download makes: profiles checked before they grow,
// and a server's text in a message cut short.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/download/HttpDirectory.h"
#include "app/download/MeterSmartReplies.h"
#include "app/download/ProfileBounds.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

using oledate::DateSerial;

// Checks two limits: how many samples a download may give a profile, and how much of a server's
// text a message may carry. The span test steps just past the sample limit and reads the error's
// number and text. The message test feeds a million characters to each reply reader and expects
// the same cut from all of them.
TEST(ProfileBounds, ASpanPastTheLimitIsRefusedWithWhatAndWhy) {
    auto p = std::make_shared<clsLoadshape>();
    p->SampleRate(900);
    p->StartTime(DateSerial(2000, 1, 1));
    // 5,000,000 quarter hours from the start fit; one more does not.
    const double fits = oledate::FromLinearSeconds(oledate::ToLinearSeconds(DateSerial(2000, 1, 1)) + 4999999.0 * 900);
    EXPECT_NO_THROW(dlbounds::CheckSpan("Main", *p, DateSerial(2000, 1, 1), fits));
    const double past = oledate::FromLinearSeconds(oledate::ToLinearSeconds(fits) + 900);
    try {
        // The range asked for starts in 2010, but the message names 2000-01-01: the span counts
        // from the profile's own start.
        dlbounds::CheckSpan("Main", *p, DateSerial(2010, 1, 1), past);
        ADD_FAILURE() << "not refused";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), dlbounds::ErrTooManySamples);
        EXPECT_EQ(e.Description(), "The profile of Main would span 2000-01-01 to " + oledate::IsoDate(past) +
                                       " at an interval of 15 minutes: 5,000,001 samples, more than the limit of "
                                       "5,000,000. Choose a shorter range of dates.");
    }
    // The refusal comes before any sample is added.
    EXPECT_EQ(p->NumPoints(), 0);
}

namespace {

std::string failureText(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Description();
    }
    // Returned when nothing is thrown, so the comparison fails with readable text.
    return "no failure";
}

}  // namespace

TEST(ProfileBounds, AServersTextInAMessageIsCut) {
    const std::string x(1000000, 'x');
    // The first 2,000 characters and three dots, 2,003 in all.
    const std::string cut = std::string(2000, 'x') + "...";
    struct Case {
        const char* request;
        std::function<std::string()> message;
    } cases[] = {
        {"MeterSmart account", [&] { return failureText([&] { metersmart::ParseAccounts("Error 005|" + x); }); }},
        {"MeterSmart data", [&] { return failureText([&] { metersmart::ParseData("Error 005|" + x); }); }},
        {"MeterSmart data without CR LF", [&] { return failureText([&] { metersmart::ParseData(x); }); }},
        {"directory listing",
         [&] {
             return httpdir::ReplyProblem("<!DOCTYPE html><html><head><title>" + std::string(999000, 'x') +
                                          "</title></head></html>");
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message(), cut) << c.request;
}
