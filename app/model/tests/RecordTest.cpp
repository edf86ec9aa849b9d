// The profile record and the source descriptor records.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "app/core/clsTimeZone.h"
#include "app/core/modFile.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceCMEP.h"
#include "app/model/clsSourceEnergy1st.h"
#include "app/model/clsSourceGooglePowerMeter.h"
#include "app/model/clsSourceHTTP.h"
#include "app/model/clsSourceMeterSmart.h"
#include "app/model/clsSourceODBC.h"
#include "app/model/clsSourcePGE.h"
#include "app/model/clsSourceSCE.h"
#include "app/model/clsSourceSDGE.h"
#include "app/model/clsSourceZentra.h"
#include "app/model/ModelServices.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "app/model/testing/MissingMark.h"
#include "app/model/testing/TestHelpers.h"

namespace {

// Bytes of a record, field by field, as the layouts describe them.
struct Bytes {
    std::string b;
    // Appends the bytes of a value in the machine's own byte order and without padding between
    // fields. The methods below return the object itself, so a record can be written as one chain
    // in file order.
    template <class T>
    Bytes& raw(T v) {
        char buf[sizeof v];
        std::memcpy(buf, &v, sizeof v);
        b.append(buf, sizeof v);
        return *this;
    }
    Bytes& d(double v) { return raw(v); }
    Bytes& l(int32_t v) { return raw(v); }
    Bytes& i(int16_t v) { return raw(v); }
    // A flag takes two bytes, with -1 for true, so both bytes are then 0xFF.
    Bytes& f(bool v) { return raw(static_cast<int16_t>(v ? -1 : 0)); }
    // A text is its length in bytes as a 4-byte integer and then the bytes, without a terminator.
    // The string has to be in the file's character set already, because nothing is converted here.
    Bytes& t(const std::string& s) {
        l(static_cast<int32_t>(s.size()));
        b += s;
        return *this;
    }
};

std::string tempPath(const std::string& name) { return testing_home::makeTempDir("rec") + "/" + name; }

std::string slurp(const std::string& path) {
    // Binary mode matters: in text mode some platforms change line ends, and byte comparisons
    // would fail.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// reader opens it.
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Writes through the record writer and gives the file's bytes.
std::string written(const std::function<void(int)>& write) {
    std::string path = tempPath("out.bin");
    int fn = modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessWrite);
    // This function returns a value, so the check cannot be an ASSERT, which works only in
    // functions returning void.
    EXPECT_GT(fn, 0);
    write(fn);
    // The file is closed before it is read again, so that output still in a buffer reaches it.
    modFile::CloseFile(fn);
    return slurp(path);
}

// Reads the bytes with the record reader; checks that it stopped exactly at their end.
void readBack(const std::string& bytes, const std::function<void(int)>& read, bool wholeFile = true) {
    std::string path = tempPath("in.bin");
    spit(path, bytes);
    int fn = modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessRead);
    ASSERT_GT(fn, 0);
    // The file number is released before the error goes on to the caller. Tests that provoke
    // errors open hundreds of files, and they need the exception unchanged to check its number.
    try {
        read(fn);
    } catch (...) {
        modFile::CloseFile(fn);
        throw;
    }
    if (wholeFile) {
        // File positions count from 1, so after n bytes have been read the position is n + 1. This
        // catches a reader that skips a field or reads one too many, even if the values look
        // right.
        EXPECT_EQ(modFile::FilePosition(fn), static_cast<int64_t>(bytes.size()) + 1);
    }
    modFile::CloseFile(fn);
}

// Reads into a newly made profile, so a field that the record does not hold shows its initial
// value.
std::shared_ptr<clsLoadshape> readProfile(const std::string& bytes, bool wholeFile = true) {
    auto p = std::make_shared<clsLoadshape>();
    readBack(bytes, [&](int fn) { p->ReadFromFile(fn); }, wholeFile);
    return p;
}

// Gives the number of the RuntimeError that f throws, or 0 if it throws nothing. Other exception
// types pass through and fail the test. The description is written only when an error was caught.
long errorOf(const std::function<void()>& f, std::string* description = nullptr) {
    try {
        f();
    } catch (const RuntimeError& e) {
        if (description) *description = e.Description();
        return e.Number();
    }
    return 0;
}

// Fills the stored fields with values that mostly differ from one another, so two fields swapped
// in writing or reading show up in a comparison.
std::shared_ptr<clsLoadshape> fullProfile() {
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(modTimeZone::LoadTimeZone("Pacific Standard Time"));
    p->StartTime(at(2009, 1, 1, 0, 15));
    p->SampleRate(900);
    p->MeasurementType(0);
    // The values cover a fraction, a negative number, zero and a very large number, so any
    // rounding or loss of range shows up.
    for (double v : {1.5, M, -2.25, 0.0, 1e300}) p->AppendData(v);
    // One flag for each of the five values, because the record holds a single count for both
    // arrays.
    p->CopyInactiveVectorIn({0, 0, -1, 0, -1});
    auto kwh = std::make_shared<clsUnit>();
    kwh->Name = "kWh";
    p->Units(kwh);
    p->BuildingType = "Office";
    p->Title1 = "T1";
    p->Title2 = "T2";
    // The accented letter takes two bytes in memory and one in the file, so the stored length is 7
    // while the string here has 8 bytes.
    p->Title3 = "T3 caf\xC3\xA9";  // windows-1252 in the file
    p->Title4 = "T4";
    p->SizeUnit = "sq ft";
    p->Size = 12500.5;
    p->Stratum = 3;
    p->Vintage = "1999";
    p->Weather = "KSFO";
    p->Weight = 0.75;
    p->AccountNumber = "AC-1";
    p->CreationDate = 39000.25;
    p->ModificationDate = 39001.5;
    p->Customer = "ACME";
    p->MeterNumber = "MTR7";
    p->RateClass = "E-19";
    p->ServiceAddress = "1 Main St";
    p->ServiceCity = "Oakland";
    p->ServiceState = "CA";
    p->ServiceZipcode = "94607";
    p->ServiceCountry = "USA";
    p->RelatedGUIDs = "{A}{B}";
    p->ProfileType(2);
    p->BillingDate = 12;
    p->ReadDate = 9;
    p->AllowEdits = false;
    p->LineColor = 0x00FF8040;
    p->LinePattern = 4;
    p->LineWidth = 3;
    p->SymbolShape = 6;
    p->SymbolSize = 7;
    p->ShowSymbols = true;
    return p;
}

// A web source that holds another source, so the record of one descriptor contains the record of
// the other. Both have a password, which lets the tests search the written bytes for them.
std::shared_ptr<clsSourceHTTP> httpWithPGE() {
    auto pge = std::make_shared<clsSourcePGE>();
    pge->ID = "PGE-42";
    pge->Username = "pguser";
    pge->Password = "hunter2";
    // The three flags alternate, so a reader that mixes up neighbours is noticed.
    pge->IsRefreshable = true;
    pge->IsDLP = false;
    pge->IsGridLevel = true;
    auto http = std::make_shared<clsSourceHTTP>();
    http->URL = "https://example.invalid/data.csv";
    http->Username = "webuser";
    http->Password = "secret";
    http->IsRefreshable = false;
    http->Source(pge);
    return http;
}

// Compares the stored fields apart from the source, which the tests check themselves. Fields that
// are not saved, such as Key, are left out. A new stored field has to be added here, or the round
// trips will not notice its loss.
void expectSameProfile(const clsLoadshape& a, const clsLoadshape& b) {
    EXPECT_EQ(a.RawValues(), b.RawValues());
    EXPECT_EQ(a.InactiveFlags(), b.InactiveFlags());
    EXPECT_EQ(a.MeasurementType(), b.MeasurementType());
    EXPECT_EQ(a.TimeZone()->StandardName, b.TimeZone()->StandardName);
    EXPECT_EQ(a.ObserveDST(), b.ObserveDST());
    EXPECT_EQ(a.SampleRate(), b.SampleRate());
    EXPECT_EQ(a.StartTime(), b.StartTime());
    // Units are compared by name, because the reader takes the object from the unit list and not
    // the one the writer had.
    EXPECT_EQ(a.Units()->Name, b.Units()->Name);
    // The text fields are visited through member pointers, which keeps the list in one place.
    for (auto field : {&clsLoadshape::BuildingType, &clsLoadshape::Title1, &clsLoadshape::Title2,
                       &clsLoadshape::Title3, &clsLoadshape::Title4, &clsLoadshape::SizeUnit, &clsLoadshape::Vintage,
                       &clsLoadshape::Weather, &clsLoadshape::AccountNumber, &clsLoadshape::Customer,
                       &clsLoadshape::MeterNumber, &clsLoadshape::RateClass, &clsLoadshape::ServiceAddress,
                       &clsLoadshape::ServiceCity, &clsLoadshape::ServiceState, &clsLoadshape::ServiceZipcode,
                       &clsLoadshape::ServiceCountry, &clsLoadshape::GUID, &clsLoadshape::RelatedGUIDs})
        EXPECT_EQ(a.*field, b.*field);
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Stratum, b.Stratum);
    EXPECT_EQ(a.Weight, b.Weight);
    EXPECT_EQ(a.CreationDate, b.CreationDate);
    EXPECT_EQ(a.ModificationDate, b.ModificationDate);
    EXPECT_EQ(a.ProfileType(), b.ProfileType());
    EXPECT_EQ(a.BillingDate, b.BillingDate);
    EXPECT_EQ(a.ReadDate, b.ReadDate);
    EXPECT_EQ(a.AllowEdits, b.AllowEdits);
    EXPECT_EQ(a.LineColor, b.LineColor);
    EXPECT_EQ(a.LinePattern, b.LinePattern);
    EXPECT_EQ(a.LineWidth, b.LineWidth);
    EXPECT_EQ(a.SymbolShape, b.SymbolShape);
    EXPECT_EQ(a.SymbolSize, b.SymbolSize);
    EXPECT_EQ(a.ShowSymbols, b.ShowSymbols);
}

// The record's fields before the source part, for the layouts of 38362.
Bytes currentHead(const clsLoadshape& p) {
    Bytes r;
    // The version comes first, as a double. One count then serves both arrays: all values at 8
    // bytes each, followed by all flags at 2 bytes each.
    r.d(38362).t(p.BuildingType).t(p.Title4).l(p.NumPoints());
    for (double v : p.RawValues()) r.d(v);
    for (int16_t f : p.InactiveFlags()) r.i(f);
    return r;
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Units are looked up by name when a record is read.
        auto units = std::make_shared<Collection>();
        // The order matters: the first unit, kW, is what a profile gets when its stored name is
        // not in the list.
        for (const char* name : {"kW", "kWh"}) {
            auto u = std::make_shared<clsUnit>();
            u->Name = name;
            u->UnitArray->Add(Variant(std::string(name)));
            units->Add(Variant(u));
        }
        modelServices().SetUnits(units);
    }
    // The list is shared through the model services, so it is taken away again for the tests that
    // follow.
    void TearDown() override { modelServices().SetUnits(nullptr); }
};

}  // namespace

// Writes a profile, finds the expected source bytes in the file, reads it back and writes it
// again. The second file must equal the first, which also covers stored fields that no comparison
// names.
TEST_F(RecordTest, HttpHoldingPgeRoundTripsByteForByte) {
    auto p = fullProfile();
    p->Source(httpWithPGE());
    std::string first = written([&](int fn) { p->AppendToFile(fn); });

    // The source part between ProfileType and BillingDate.
    Bytes part;
    // The profile type comes first, then the class name of the source, then the descriptor's
    // record with its own version number. The name tells the reader which class is to read what
    // follows.
    part.l(2).t("clsSourceHTTP").d(38565).t("https://example.invalid/data.csv").t("webuser").f(false);
    // The inner source follows in the same form, class name and then record, directly after the
    // flag of the outer one.
    part.t("clsSourcePGE").d(39846).t("PGE-42").t("pguser").f(true).f(false).f(true);
    // Billing and read date belong to the profile again. Finding them right here shows that
    // nothing else stands after the inner record.
    part.i(12).i(9);
    EXPECT_NE(first.find(part.b), std::string::npos);
    // rfind with position 0 matches only at the start, so this means that the file begins with
    // these bytes.
    EXPECT_EQ(first.rfind(currentHead(*p).b, 0), 0u);
    EXPECT_EQ(first.find("secret"), std::string::npos);
    EXPECT_EQ(first.find("hunter2"), std::string::npos);
    // The accented letter is in the file as the single byte E9.
    EXPECT_NE(first.find("T3 caf\xE9"), std::string::npos);

    auto q = readProfile(first);
    expectSameProfile(*p, *q);
    auto http = std::dynamic_pointer_cast<clsSourceHTTP>(q->Source());
    // Stops the test if the source has another class, since the lines below use the pointer.
    ASSERT_TRUE(http);
    EXPECT_EQ(http->URL, "https://example.invalid/data.csv");
    EXPECT_EQ(http->Username, "webuser");
    EXPECT_EQ(http->Password, "");
    EXPECT_FALSE(http->IsRefreshable);
    auto pge = std::dynamic_pointer_cast<clsSourcePGE>(http->Source());
    ASSERT_TRUE(pge);
    EXPECT_EQ(pge->ID, "PGE-42");
    EXPECT_EQ(pge->Username, "pguser");
    EXPECT_TRUE(pge->IsRefreshable);
    EXPECT_FALSE(pge->IsDLP);
    EXPECT_TRUE(pge->IsGridLevel);
    EXPECT_EQ(pge->Password, "");

    std::string second = written([&](int fn) { q->AppendToFile(fn); });
    EXPECT_EQ(second, first);
}

// All 46 fields of the current layout, in order, with their widths.
TEST_F(RecordTest, CurrentLayoutByteByByte) {
    // The expected bytes are written out by hand instead of being taken from a reader. A change
    // made to writer and reader alike would pass the round trips but fails here.
    auto p = fullProfile();
    auto gpm = std::make_shared<clsSourceGooglePowerMeter>();
    gpm->Key = "feed/9";
    gpm->IsRefreshable = false;
    p->Source(gpm);
    Bytes r;
    r.d(38362).t("Office").t("T4").l(5);
    for (double v : {1.5, M, -2.25, 0.0, 1e300}) r.d(v);
    for (int16_t f : {0, 0, -1, 0, -1}) r.i(f);
    // The 0 is the measurement type. Title4 is not among the titles here, because it was written
    // at the start, after the building type. The flag after the zone name is daylight saving,
    // followed by the sample rate.
    r.l(0).t("T1").t("T2").t("T3 caf\xE9").t("Pacific Standard Time").f(true).l(900).t("sq ft").d(12500.5);
    r.d(at(2009, 1, 1, 0, 15)).l(3).t("kWh").t("1999").t("KSFO").d(0.75);
    r.t("AC-1").d(39000.25).d(39001.5).t("ACME").t("MTR7").t("E-19");
    // The GUID is made for each profile, so it is taken from p. The 2 at the end is the profile
    // type, and the source follows it.
    r.t("1 Main St").t("Oakland").t("CA").t("94607").t("USA").t(p->GUID).t("{A}{B}").l(2);
    r.t("clsSourceGooglePowerMeter").d(40584).t("").f(false);  // the key is not written
    // Billing and read date take two bytes each, while colour, pattern, width, shape and size take
    // four.
    r.i(12).i(9).f(false).l(0x00FF8040).l(4).l(3).l(6).l(7).f(true);
    EXPECT_EQ(written([&](int fn) { p->AppendToFile(fn); }), r.b);
}

TEST_F(RecordTest, ProfileWithoutSource) {
    auto p = fullProfile();
    std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
    Bytes part;
    // Without a source the word "Nothing" stands in place of the class name. No version or other
    // field follows, so the billing date comes next.
    part.l(2).t("Nothing").i(12).i(9).f(false);
    EXPECT_NE(bytes.find(part.b), std::string::npos);
    auto q = readProfile(bytes);
    EXPECT_FALSE(q->Source());
    expectSameProfile(*p, *q);
}

TEST_F(RecordTest, NotPersistedFieldsComeBackAtTheirInitialValues) {
    // Each of these fields is first moved away from its initial value. If one of them were stored
    // after all, it would come back changed.
    auto p = fullProfile();
    p->Key = "B";
    p->Enabled = false;
    p->Selected(true);
    p->Visible(false);
    p->HighlightDOW(2, false);
    p->HighlightInterval(8);
    p->Tag = Variant(5.0);
    std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
    auto q = readProfile(bytes);
    EXPECT_EQ(q->Key, "");
    EXPECT_TRUE(q->Enabled);
    EXPECT_FALSE(q->Selected());
    EXPECT_TRUE(q->Visible());
    EXPECT_FALSE(q->IsHighlighted());
    // Reading fills many fields, but a profile just loaded must not count as changed.
    EXPECT_FALSE(q->Modified());
    EXPECT_TRUE(q->Tag.IsObject());
}

TEST_F(RecordTest, ObserveDSTIsWrittenAsTheEffectiveFlag) {
    auto p = fullProfile();
    // This zone has no daylight saving, so the effective flag is false although the profile's own
    // flag is set to true.
    p->TimeZone(modTimeZone::LoadTimeZone("US Mountain Standard Time"));
    p->ObserveDST(true);
    auto q = readProfile(written([&](int fn) { p->AppendToFile(fn); }));
    EXPECT_FALSE(q->ObserveDST());
    // The new zone does have daylight saving, so a false result can come only from the flag that
    // was read. The earlier choice of true is lost by saving.
    q->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    EXPECT_FALSE(q->ObserveDST());  // the stored flag came back false

    auto r = fullProfile();
    // The other way round: the zone has daylight saving but the profile does not follow it, and
    // both facts must survive.
    r->ObserveDST(false);
    auto s = readProfile(written([&](int fn) { r->AppendToFile(fn); }));
    EXPECT_FALSE(s->ObserveDST());
    EXPECT_EQ(s->TimeZone()->StandardName, "Pacific Standard Time");
}

TEST_F(RecordTest, EmptyProfileAndUnknownNames) {
    // No samples, a zone without a name and a unit that the list does not hold. The reader has to
    // replace the last two with something usable.
    clsLoadshape p;
    p.TimeZone(std::make_shared<clsTimeZone>());  // no name
    auto u = std::make_shared<clsUnit>();
    u->Name = "Furlongs";
    p.Units(u);
    std::string bytes = written([&](int fn) { p.AppendToFile(fn); });
    auto q = readProfile(bytes);
    EXPECT_EQ(q->NumPoints(), 0);
    // A rate of 0 is accepted while there are no samples. With samples in the record the reader
    // refuses it, as the test with corrupted counts shows.
    EXPECT_EQ(q->SampleRate(), 0);
    // The expected name assumes that the tests run with Eastern time as the machine's zone.
    EXPECT_EQ(q->TimeZone()->StandardName, "Eastern Standard Time");  // the machine's zone
    EXPECT_EQ(q->Units()->Name, "kW");                                  // the list's first unit
    EXPECT_EQ(q->GUID, p.GUID);
}

// A zone name this machine does not know: a blank zone without daylight saving
// (not the machine's zone), whose name the next save writes again.
TEST_F(RecordTest, UnknownZoneNameStaysBlankAndIsWrittenAgain) {
    auto p = fullProfile();
    p->ObserveDST(true);
    std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
    const std::string known = "Pacific Standard Time", unknown = "Martian Standard Time";
    // The lengths must agree, because the name is replaced in the bytes without changing the
    // length stored before it. Both have 21 characters.
    ASSERT_EQ(known.size(), unknown.size());
    const size_t pos = bytes.find(known);
    ASSERT_NE(pos, std::string::npos);
    bytes.replace(pos, known.size(), unknown);

    auto q = readProfile(bytes);
    ASSERT_TRUE(q->TimeZone());
    EXPECT_EQ(q->TimeZone()->StandardName, unknown);
    EXPECT_EQ(q->TimeZone()->DisplayName, "");
    EXPECT_EQ(q->TimeZone()->Bias(0), 0);
    EXPECT_FALSE(q->TimeZone()->ObserveDST(0));
    EXPECT_FALSE(q->ObserveDST());
    // No clock change: the samples of a March day run on without a gap.
    q->StartTime(at(2009, 3, 8));
    // Four hours of 900 seconds are 16 intervals, and counting from 1 makes 4:00 sample 17. On
    // this day clocks in the Pacific zone went from 2:00 to 3:00, so with daylight saving only
    // three hours would have passed.
    EXPECT_EQ(q->SampleNum(at(2009, 3, 8, 4), false), 17);

    const std::string again = written([&](int fn) { q->AppendToFile(fn); });
    EXPECT_NE(again.find(unknown), std::string::npos);
    EXPECT_EQ(readProfile(again)->TimeZone()->StandardName, unknown);
}

// Takes each descriptor class through a profile record and checks class, flag and bytes.
// Afterwards three descriptors are read on their own, to see which fields the record holds.
TEST_F(RecordTest, EveryDescriptorRoundTripsWithoutPasswords) {
    auto cmep = std::make_shared<clsSourceCMEP>();
    cmep->MovePath = "/data/cmep";
    cmep->ObserveDST = false;
    cmep->PostProcessOption = 2;
    // This descriptor needs a zone before it can be written.
    cmep->TimeZone = modTimeZone::LoadTimeZone("Central Standard Time");
    cmep->TimeZoneMode = 1;
    auto e1 = std::make_shared<clsSourceEnergy1st>();
    e1->ID = 77;
    e1->NodeType = 3;
    e1->Username = "e1";
    e1->Password = "pw-e1";
    e1->Name = "node";
    e1->ParentID = 5;
    auto zentra = std::make_shared<clsSourceZentra>();
    zentra->RecorderID = "R9";
    zentra->Channel = 4;
    zentra->Username = "z";
    zentra->Password = "pw-z";
    auto gpm = std::make_shared<clsSourceGooglePowerMeter>();
    gpm->Key = "feed/123";
    auto ms = std::make_shared<clsSourceMeterSmart>();
    ms->ID = "MS1";
    ms->Username = "m";
    ms->Password = "pw-m";
    auto odbc = std::make_shared<clsSourceODBC>();
    odbc->ChannelID = 808;
    odbc->Username = "o";
    odbc->Password = "pw-o";
    odbc->CustomerID = 9;
    odbc->EnduseName = "HVAC";
    auto sce = std::make_shared<clsSourceSCE>();
    sce->ID = "S";
    sce->Username = "s";
    sce->Password = "pw-s";
    auto sdge = std::make_shared<clsSourceSDGE>();
    sdge->ID = "D";
    sdge->Username = "d";
    sdge->Password = "pw-d";
    std::vector<SourceDescriptorRef> all = {cmep, e1, zentra, gpm, httpWithPGE(), ms, odbc, sce, sdge};
    // The flag is true when a record does not hold it, so false is the value that shows whether it
    // was stored.
    for (auto& s : all) s->IsRefreshable = false;

    for (const SourceDescriptorRef& source : all) {
        auto p = fullProfile();
        p->Source(source);
        std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
        // The passwords set above share a prefix, so one search finds them. The web source gets
        // its own from httpWithPGE, which the next search looks for.
        EXPECT_EQ(bytes.find("pw-"), std::string::npos) << source->ClassName();
        EXPECT_EQ(bytes.find("secret"), std::string::npos) << source->ClassName();
        auto q = readProfile(bytes);
        // The fields after the source are compared too, so a descriptor that reads too much or too
        // little is caught.
        expectSameProfile(*p, *q);
        ASSERT_TRUE(q->Source()) << source->ClassName();
        EXPECT_EQ(q->Source()->ClassName(), source->ClassName());
        EXPECT_EQ(q->Source()->IOForm(), source->IOForm());
        EXPECT_FALSE(q->Source()->IsRefreshable) << source->ClassName();
        // Writing the profile again must give the same bytes, which shows that no stored field of
        // the descriptor was lost in reading.
        EXPECT_EQ(written([&](int fn) { q->AppendToFile(fn); }), bytes) << source->ClassName();
    }
    auto backCmep = std::make_shared<clsSourceCMEP>();
    // Here the descriptor writes its record alone. There is no class name in front, as that is
    // added by whoever holds the descriptor.
    readBack(written([&](int fn) { cmep->AppendToFile(fn); }), [&](int fn) { backCmep->ReadFromFile(fn); });
    EXPECT_EQ(backCmep->MovePath, "/data/cmep");
    EXPECT_FALSE(backCmep->ObserveDST);
    EXPECT_EQ(backCmep->PostProcessOption, 2);
    EXPECT_EQ(backCmep->TimeZoneMode, 1);
    ASSERT_TRUE(backCmep->TimeZone);
    EXPECT_EQ(backCmep->TimeZone->StandardName, "Central Standard Time");  // found by its display name
    auto backE1 = std::make_shared<clsSourceEnergy1st>();
    readBack(written([&](int fn) { e1->AppendToFile(fn); }), [&](int fn) { backE1->ReadFromFile(fn); });
    EXPECT_EQ(backE1->ID, 77);
    EXPECT_EQ(backE1->NodeType, 3);
    // Name and parent were set but are not in the record, so they come back at their initial
    // values.
    EXPECT_EQ(backE1->Name, "");
    EXPECT_EQ(backE1->ParentID, 0);
    EXPECT_EQ(backE1->Password, "");
    auto backOdbc = std::make_shared<clsSourceODBC>();
    readBack(written([&](int fn) { odbc->AppendToFile(fn); }), [&](int fn) { backOdbc->ReadFromFile(fn); });
    EXPECT_EQ(backOdbc->ChannelID, 808);
    EXPECT_EQ(backOdbc->Username, "o");
    // The customer and the end use name are not stored either. The channel and the user name are
    // what is left to find the data again.
    EXPECT_EQ(backOdbc->CustomerID, 0);
    EXPECT_EQ(backOdbc->EnduseName, "");
}

TEST_F(RecordTest, GooglePowerMeterSourceKeepsTheFieldsAfterIt) {
    auto gpm = std::make_shared<clsSourceGooglePowerMeter>();
    gpm->Key = "hash=secretkey";
    gpm->IsRefreshable = false;
    auto p = fullProfile();
    p->Source(gpm);
    const std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
    // The text field of the key keeps its place in the record, but the key itself is not written.
    EXPECT_EQ(bytes.find("secretkey"), std::string::npos);  // the key stays in memory
    auto q = readProfile(bytes);
    auto back = std::dynamic_pointer_cast<clsSourceGooglePowerMeter>(q->Source());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Key, "");
    EXPECT_FALSE(back->IsRefreshable);
    // The billing date and the line settings stand after the source. A wrong width in the source
    // part would shift them all.
    expectSameProfile(*p, *q);
}

// The record names the zone by its display name, so without a zone there is nothing to write. The
// error comes out of AppendToFile instead of a record with a gap.
TEST_F(RecordTest, CmepWithoutZoneCannotBeWritten) {
    auto p = fullProfile();
    p->Source(std::make_shared<clsSourceCMEP>());
    EXPECT_EQ(errorOf([&] { written([&](int fn) { p->AppendToFile(fn); }); }), 91);
}

TEST_F(RecordTest, HttpHoldsOnlyTheClassesItsRecordCanName) {
    // The same rule applies when reading: a record that names a class outside this set leaves the
    // web source without an inner one.
    clsSourceHTTP http;
    for (const char* name : {"clsSourceEnergy1st", "clsSourceZentra", "clsSourceMeterSmart", "clsSourcePGE",
                             "clsSourceSCE", "clsSourceSDGE"})
        EXPECT_NO_THROW(http.Source(SourceDescriptors::Create(name))) << name;
    for (const char* name : {"clsSourceCMEP", "clsSourceGooglePowerMeter", "clsSourceHTTP", "clsSourceODBC"})
        EXPECT_EQ(errorOf([&] { http.Source(SourceDescriptors::Create(name)); }), 13) << name;
    // nullptr is accepted and takes the inner source away.
    http.Source(nullptr);
    EXPECT_FALSE(http.Source());
    // Class names are compared with their case, and an unknown name gives nullptr, not an error.
    EXPECT_FALSE(SourceDescriptors::Create("clssourcepge"));
    EXPECT_FALSE(SourceDescriptors::Create("Nothing"));
}

// A version above the newest one known is refused, since the fields that follow it cannot be
// known. The profile and its descriptors each compare their own version.
TEST_F(RecordTest, NewerRecordsAreRefused) {
    auto p = fullProfile();
    std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
    // Versions are doubles, so half a step above the current one already counts as newer.
    double newer = 38362.5;
    // The version takes the first 8 bytes of the record.
    std::memcpy(bytes.data(), &newer, 8);
    // The start text shows below that the description really was set by the error.
    std::string description = "x";
    EXPECT_EQ(errorOf([&] { readProfile(bytes); }, &description), 50001);
    EXPECT_EQ(description, RuntimeError::StandardDescription(50001));  // no text of its own

    // A descriptor record newer than its class, directly and nested.
    Bytes pge;
    // One above 39846, the version this class writes. The fields are complete, so the version
    // alone causes the refusal.
    pge.d(39847).t("ID").t("u").f(true).f(true).f(false);
    clsSourcePGE reader;
    EXPECT_EQ(errorOf([&] { readBack(pge.b, [&](int fn) { reader.ReadFromFile(fn); }); }, &description), 50001);
    EXPECT_EQ(description, RuntimeError::StandardDescription(50001));
    Bytes http;
    http.d(38565).t("url").t("u").f(true).t("clsSourcePGE");
    // The inner record is too new while the outer one is not, and the error must pass out through
    // the outer reader.
    http.b += pge.b;
    clsSourceHTTP httpReader;
    EXPECT_EQ(errorOf([&] { readBack(http.b, [&](int fn) { httpReader.ReadFromFile(fn); }); }), 50001);
    Bytes gpm;
    gpm.d(40584.001).t("k").f(true);
    clsSourceGooglePowerMeter gpmReader;
    EXPECT_EQ(errorOf([&] { readBack(gpm.b, [&](int fn) { gpmReader.ReadFromFile(fn); }); }), 50001);
}

// Cuts the record at each possible length, from nothing to one byte short. Whichever field the cut
// falls in, the reader must report damage and not return a half-filled profile.
TEST_F(RecordTest, TruncatedRecordsGiveAClearError) {
    auto p = fullProfile();
    p->Source(httpWithPGE());
    std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
    for (size_t len = 0; len < bytes.size(); ++len) {
        std::string description;
        long err = errorOf([&] { readProfile(bytes.substr(0, len)); }, &description);
        // ASSERT ends the test at the first bad length, so one mistake does not give hundreds of
        // messages.
        ASSERT_EQ(err, 50001) << "cut at " << len;
        ASSERT_NE(description.find("damaged"), std::string::npos) << "cut at " << len << ": " << description;
    }
}

TEST_F(RecordTest, CorruptedCountsGiveAClearErrorWithoutAllocating) {
    auto p = fullProfile();
    std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
    // The sample count follows the version and two texts: 8 + 4 + 6 for "Office" + 4 + 2 for "T4"
    // = 24.
    size_t countAt = 8 + 4 + p->BuildingType.size() + 4 + p->Title4.size();
    // The true count is 5. The other numbers are negative or far larger than the file, so the
    // reader has to compare the count with the bytes left before it reserves memory.
    for (int32_t bad : {-1, 6, 0x7FFFFFFF, INT32_MIN}) {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + countAt, &bad, 4);
        std::string description;
        long err = errorOf([&] { readProfile(damaged); }, &description);
        if (bad == 6) {
            // One sample more than written: everything after shifts; the read must still end in an error.
            EXPECT_EQ(err, 50001);
        } else {
            // These counts cannot fit and must be named as damage. With 6 the error may come from
            // a later field, so there only the number is checked.
            EXPECT_EQ(err, 50001) << bad;
            EXPECT_NE(description.find("damaged"), std::string::npos) << description;
        }
    }
    // A text length beyond the file.
    std::string damaged = bytes;
    int32_t huge = 0x40000000;
    // Offset 8, directly after the version, is the length of the building type.
    std::memcpy(damaged.data() + 8, &huge, 4);
    EXPECT_EQ(errorOf([&] { readProfile(damaged); }), 50001);
    // A version that is no number.
    damaged = bytes;
    double nan = std::nan("");
    // Comparisons with NaN are false, so a test for a newer version does not catch it. The reader
    // has to refuse it in another way.
    std::memcpy(damaged.data(), &nan, 8);
    EXPECT_EQ(errorOf([&] { readProfile(damaged); }), 50001);
    // A sample rate no profile can have.
    size_t rateAt = bytes.find(Bytes().t("Pacific Standard Time").f(true).b);
    ASSERT_NE(rateAt, std::string::npos);
    // Skips the 4 bytes of the length, the 21 characters and the 2 bytes of the flag, which leads
    // to the sample rate.
    rateAt += 4 + 21 + 2;
    for (int32_t rate : {0, -900}) {
        damaged = bytes;
        std::memcpy(damaged.data() + rateAt, &rate, 4);
        EXPECT_EQ(errorOf([&] { readProfile(damaged); }), 50001) << rate;
    }
}

TEST_F(RecordTest, RandomDamageNeverCrashes) {
    auto p = fullProfile();
    p->Source(httpWithPGE());
    const std::string bytes = written([&](int fn) { p->AppendToFile(fn); });
    // The start value is fixed, so a failure comes back in the next run and can be studied.
    std::mt19937 rng(2024);
    int errors = 0;
    for (int round = 0; round < 400; ++round) {
        std::string damaged = bytes;
        // One to four bytes are overwritten in each round.
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] = static_cast<char>(rng());
        try {
            // Damage in a value or a text can go unnoticed, and then the profile is simply read.
            // The end position is not checked, as a changed length may move it.
            readProfile(damaged, false);
        } catch (const RuntimeError& e) {
            ++errors;
            // Whatever was hit, the error must be the one for records. Another exception type is
            // not caught here and fails the test.
            EXPECT_EQ(e.Number(), 50001) << e.what();
        }
    }
    // Makes sure that some rounds were in fact refused, otherwise the loop would have checked
    // nothing.
    EXPECT_GT(errors, 0);
}

// ------------------------------------------------------------------ older layouts

namespace {

// What an old record holds, with values that differ from every initial value.
struct Old {
    double v;
    // The measurement type as stored, which may differ from what the reader makes of it.
    int32_t mt = 1;
    std::string guid = "{00000000-1111-2222-3333444455556666}";
};

// A record of version v, written from the table of older layouts.
std::string oldRecord(const Old& o) {
    // The conditions stand in the order of the bytes, so moving one changes the layout. A field is
    // present from a lower version limit, up to an upper one, or between both.
    const double v = o.v;
    Bytes r;
    r.d(v).t("Bldg").t("Four").l(2).d(10).d(20).f(false).f(true);
    // Versions 36690 to 36737 hold two more numbers after the flags, which the reader must step
    // over.
    if (v >= 36690 && v < 36738) r.d(-1).d(-2);
    r.l(o.mt);
    r.t("One");
    if (v >= 37922) r.t("Two");
    // From 37928 on the zone and its flag are stored. Earlier records have an integer before the
    // third title instead, and the reader then takes the machine's zone.
    if (v >= 37928)
        r.t("Three").t("Central Standard Time").f(false);
    else
        r.l(0).t("Three");
    if (v < 36514) r.l(99);
    r.l(3600).t("sq m").d(250);
    if (v < 36466) r.t("skip1");
    if (v < 36769) r.t("skip2");
    // 39000.5 is a date with the time noon, so a reader that drops the fraction is noticed. The 8
    // is the stratum.
    r.d(39000.5).l(8);
    if (v < 36465) r.t("a").t("b").t("c");
    r.t("kWh").t("2001").t("Wx").d(2.5);
    // The account block came with 36470, and the country joined its end with 37928.
    if (v >= 36470) {
        r.t("Acct").d(38000).d(38001).t("Cust").t("Meter").t("Rate").t("Addr").t("City").t("ST").t("12345");
        if (v >= 37928) r.t("Country");
    }
    if (v >= 36760) r.t(o.guid).t("{rel}").l(1);
    if (v >= 36760 && v < 37053) r.t("skip3");
    // Fields that are read and dropped. Their number changes inside the range: the short integer
    // comes with 36839, and the second text exists only from 36816 to 36831.
    if (v >= 36774 && v < 37053) {
        r.t("x").t("y").l(1).l(2).l(3).t("z");
        if (v >= 36839) r.i(4);
        if (v >= 36816) {
            r.t("w");
            if (v < 36832) r.t("w2");
        }
    } else if (v >= 37053) {
        // Two integers that went away at different versions: a record of 38100 has the first but
        // not the second.
        if (v < 38226) r.l(5);
        if (v < 38069) r.l(6);
        if (v >= 37836) {
            // From 37836 on the source is a class name and a record with its own version, here
            // 38229, inside the older profile record.
            r.t("clsSourceSCE").d(38229).t("SCE-1").t("sceuser").f(false);
        } else {
            // Between 37053 and 37835 the source has no version of its own. The reader steps over
            // its fields and leaves the profile without a source.
            r.t("clsSourceEnergy1st").l(1).l(2).l(3).t("old");
        }
    }
    // A block that existed only from 36794 to 36829 and is not kept. Every width counts, because
    // the billing date and later fields stand behind it.
    if (v >= 36794 && v < 36830) {
        r.i(1).l(1).l(2).l(3).i(1).i(2).i(3).d(1).d(2).l(3).d(1).d(2).d(3).l(1).l(2).t("p").t("q").i(1).d(1).d(2).i(1).d(3);
    }
    if (v >= 36796 && v < 37053) r.i(1).d(1).d(2);
    if (v >= 36808) r.i(15).i(20);
    // A longer block of this kind, from 36830 to 37052, this time behind the billing and read
    // dates.
    if (v >= 36830 && v < 37053) {
        r.i(1).i(2).l(1).l(2).l(3).l(4).l(5).t("r").i(1).d(1).d(2).i(1).i(2).l(2).d(7).d(8).t("s").i(1).d(1).d(2).i(1).d(3);
    }
    if (v >= 37285) r.f(false).l(255);
    // The line and symbol settings came last: pattern, width, shape, symbol size and whether
    // symbols are shown.
    if (v >= 38362) r.l(5).l(4).l(3).l(9).f(true);
    return r.b;
}

}  // namespace

TEST_F(RecordTest, OlderLayoutsReadWithTheirValues) {
    // The versions lie on both sides of every limit used in oldRecord. For example, 36469 is the
    // last without the account block and 36470 the first with it.
    const double versions[] = {36400, 36465, 36466, 36469, 36470, 36513, 36514, 36700, 36738, 36759, 36760,
                               36768, 36769, 36773, 36774, 36795, 36796, 36807, 36808, 36815, 36816, 36829,
                               36830, 36831, 36832, 36838, 36839, 37052, 37053, 37284, 37285, 37835, 37836,
                               37921, 37922, 37927, 37928, 38068, 38069, 38225, 38226, 38361, 38362};
    for (double v : versions) {
        SCOPED_TRACE(::testing::Message() << "version " << v);
        // Taken before reading, to compare with the creation date that the reader fills in itself
        // when the record has none.
        const double before = oledate::Now();
        std::shared_ptr<clsLoadshape> p;
        // readProfile also checks that the reading stopped at the last byte. That tests the width
        // of the dropped blocks, whose values are not looked at.
        ASSERT_NO_THROW(p = readProfile(oldRecord(Old{v})));
        EXPECT_EQ(p->BuildingType, "Bldg");
        EXPECT_EQ(p->Title4, "Four");
        EXPECT_EQ(p->RawValues(), (std::vector<double>{10, 20}));
        EXPECT_EQ(p->InactiveFlags(), (std::vector<int16_t>{0, -1}));
        EXPECT_EQ(p->MeasurementType(), 1);
        EXPECT_EQ(p->Title1, "One");
        EXPECT_EQ(p->Title2, v >= 37922 ? "Two" : "");
        EXPECT_EQ(p->Title3, "Three");
        // Records before 37928 name no zone, so the expected one is that of the machine running
        // the tests.
        EXPECT_EQ(p->TimeZone()->StandardName, v >= 37928 ? "Central Standard Time" : "Eastern Standard Time");
        EXPECT_EQ(p->ObserveDST(), false);
        EXPECT_EQ(p->SampleRate(), 3600);
        EXPECT_EQ(p->SizeUnit, "sq m");
        EXPECT_EQ(p->Size, 250);
        EXPECT_EQ(p->StartTime(), 39000.5);
        EXPECT_EQ(p->Stratum, 8);
        EXPECT_EQ(p->Units()->Name, "kWh");
        EXPECT_EQ(p->Vintage, "2001");
        EXPECT_EQ(p->Weather, "Wx");
        EXPECT_EQ(p->Weight, 2.5);
        EXPECT_EQ(p->AccountNumber, v >= 36470 ? "Acct" : "");
        EXPECT_EQ(p->ServiceZipcode, v >= 36470 ? "12345" : "");
        EXPECT_EQ(p->ServiceCountry, v >= 37928 ? "Country" : "");
        if (v >= 36470) {
            EXPECT_EQ(p->CreationDate, 38000);
            EXPECT_EQ(p->ModificationDate, 38001);
        } else {
            // Times are in days, so the allowance of 1e-6 is about a tenth of a second.
            EXPECT_GE(p->CreationDate, before - 1e-6);  // the time of reading
        }
        EXPECT_EQ(p->GUID, v >= 36760 ? "{00000000-1111-2222-3333444455556666}" : p->GUID);
        EXPECT_EQ(p->RelatedGUIDs, v >= 36760 ? "{rel}" : "");
        EXPECT_EQ(p->ProfileType(), v >= 36760 ? 1 : 0);
        if (v >= 37836) {
            auto sce = std::dynamic_pointer_cast<clsSourceSCE>(p->Source());
            ASSERT_TRUE(sce);
            EXPECT_EQ(sce->ID, "SCE-1");
            EXPECT_FALSE(sce->IsRefreshable);
        } else {
            // Records from 37053 to 37835 do name a source, but it is not taken over.
            EXPECT_FALSE(p->Source());
        }
        EXPECT_EQ(p->BillingDate, v >= 36808 ? 15 : 0);
        EXPECT_EQ(p->ReadDate, v >= 36808 ? 20 : 0);
        // Before 37285 there was no such flag, and editing is then allowed.
        EXPECT_EQ(p->AllowEdits, v < 37285);
        // Without a stored value the colour is -2. The line and symbol settings below also fall
        // back to the initial values of a new profile.
        EXPECT_EQ(p->LineColor, v >= 37285 ? 255 : -2);
        EXPECT_EQ(p->LinePattern, v >= 38362 ? 5 : 2);
        EXPECT_EQ(p->LineWidth, v >= 38362 ? 4 : 1);
        EXPECT_EQ(p->SymbolShape, v >= 38362 ? 3 : 2);
        EXPECT_EQ(p->SymbolSize, v >= 38362 ? 9 : 2);
        EXPECT_EQ(p->ShowSymbols, v >= 38362);
    }
}

TEST_F(RecordTest, OldMeasurementTypesAndEmptyGUID) {
    struct Case { double v; int32_t stored; int32_t want; };
    // The limit is 36830. A stored -3 becomes 1 just below it and 0 from there on, while 5 becomes
    // 1 and 0 stays 0 on both sides.
    for (const Case& c : {Case{36829, 5, 1}, Case{36829, 0, 0}, Case{36830, 5, 1}, Case{36830, 0, 0},
                          Case{36829, -3, 1}, Case{36830, -3, 0}}) {
        auto p = readProfile(oldRecord(Old{c.v, c.stored}));
        EXPECT_EQ(p->MeasurementType(), c.want) << c.v << " " << c.stored;
    }
    Old o{38362};
    o.guid = "";
    auto p = std::make_shared<clsLoadshape>();
    // The GUID given at construction is noted, so the check shows that reading left it in place.
    std::string mine = p->GUID;
    readBack(oldRecord(o), [&](int fn) { p->ReadFromFile(fn); });
    EXPECT_EQ(p->GUID, mine);
}

TEST_F(RecordTest, OlderDescriptorLayouts) {
    struct Case {
        const char* cls;
        std::string bytes;
        // The check gets the base class and casts it by reference. If the object had another
        // class, the cast would throw and the test would fail.
        std::function<void(const SourceDescriptor&)> check;
    };
    const std::vector<Case> cases = {
        {"clsSourceEnergy1st", Bytes().d(38225).l(7).l(2).t("u").b,
         [](const SourceDescriptor& s) {
             auto& e = dynamic_cast<const clsSourceEnergy1st&>(s);
             EXPECT_EQ(e.ID, 7);
             EXPECT_EQ(e.NodeType, 2);
             EXPECT_EQ(e.Username, "u");
             // This layout has no flag for refreshing, so the initial value true remains.
             EXPECT_TRUE(e.IsRefreshable);
         }},
        {"clsSourceZentra", Bytes().d(38309).l(99).t("R").l(3).t("u").f(false).b,
         [](const SourceDescriptor& s) {
             auto& z = dynamic_cast<const clsSourceZentra&>(s);
             // Version 38309 has one more integer, the 99, before the recorder. It is dropped, and
             // if it were not, the recorder and channel would come out wrong. The next case,
             // 38308, lacks it.
             EXPECT_EQ(z.RecorderID, "R");
             EXPECT_EQ(z.Channel, 3);
             EXPECT_FALSE(z.IsRefreshable);
         }},
        {"clsSourceZentra", Bytes().d(38308).t("R").l(3).t("u").f(false).b,
         [](const SourceDescriptor& s) { EXPECT_EQ(dynamic_cast<const clsSourceZentra&>(s).Channel, 3); }},
        {"clsSourceMeterSmart", Bytes().d(38000).t("ID").t("u").b,
         [](const SourceDescriptor& s) {
             auto& m = dynamic_cast<const clsSourceMeterSmart&>(s);
             EXPECT_EQ(m.ID, "ID");
             EXPECT_TRUE(m.IsRefreshable);
         }},
        {"clsSourcePGE", Bytes().d(38228).t("P").t("u").b,
         [](const SourceDescriptor& s) {
             auto& p = dynamic_cast<const clsSourcePGE&>(s);
             EXPECT_EQ(p.ID, "P");
             EXPECT_TRUE(p.IsRefreshable);
             // Version 38228 ends after the user name, so all three flags keep their initial
             // values: true, true and false.
             EXPECT_TRUE(p.IsDLP);
             EXPECT_FALSE(p.IsGridLevel);
         }},
        {"clsSourcePGE", Bytes().d(39845).t("P").t("u").f(false).b,
         [](const SourceDescriptor& s) {
             auto& p = dynamic_cast<const clsSourcePGE&>(s);
             // Version 39845 stores the first flag but not the two that 39846 added, so those keep
             // their initial values.
             EXPECT_FALSE(p.IsRefreshable);
             EXPECT_TRUE(p.IsDLP);
             EXPECT_FALSE(p.IsGridLevel);
         }},
        {"clsSourceSCE", Bytes().d(38000).t("S").t("u").b,
         [](const SourceDescriptor& s) { EXPECT_TRUE(s.IsRefreshable); }},
        {"clsSourceSDGE", Bytes().d(38228).t("D").t("u").b,
         [](const SourceDescriptor& s) {
             EXPECT_EQ(dynamic_cast<const clsSourceSDGE&>(s).ID, "D");
             EXPECT_TRUE(s.IsRefreshable);
         }},
        {"clsSourceHTTP", Bytes().d(38565).t("url").t("u").f(true).t("clsSourceODBC").b,
         [](const SourceDescriptor& s) { EXPECT_FALSE(dynamic_cast<const clsSourceHTTP&>(s).Source()); }},
    };
    for (const Case& c : cases) {
        SourceDescriptorRef d = SourceDescriptors::Create(c.cls);
        ASSERT_TRUE(d) << c.cls;
        // The records are read directly, without a class name in front. readBack also checks that
        // each reader used up all the bytes. The last case names an inner class that a web source
        // cannot hold, which gives no source and no error.
        readBack(c.bytes, [&](int fn) { d->ReadFromFile(fn); });
        c.check(*d);
    }
}

TEST_F(RecordTest, AZentraSourceKeepsItsChannelsLogicalNumberAndUnitAndOlderOnesNameItsPosition) {
    clsSourceZentra z;
    z.RecorderID = "R100";
    z.Channel = 1;
    z.Username = "ann";
    z.Password = "s3cr3t-Zp";
    z.LogicalChannel = 7;
    z.Uom = 3;
    const std::string bytes = written([&](int fn) { z.AppendToFile(fn); });
    // The logical channel and the unit are appended after the older fields, so the order before
    // them stays as it was. The password is not among the bytes.
    EXPECT_EQ(bytes, Bytes().d(46371).t("R100").l(1).t("ann").f(true).l(7).l(3).b);
    clsSourceZentra back;
    readBack(bytes, [&](int fn) { back.ReadFromFile(fn); });
    EXPECT_EQ(back.Channel, 1);
    EXPECT_EQ(back.LogicalChannel, 7);
    EXPECT_EQ(back.Uom, 3);
    EXPECT_TRUE(back.Password.empty());

    clsSourceZentra old;
    // Version 38328 ends with the refresh flag, so the two newer fields are not there to read.
    readBack(Bytes().d(38328).t("R100").l(2).t("ann").f(false).b, [&](int fn) { old.ReadFromFile(fn); });
    EXPECT_EQ(old.RecorderID, "R100");
    EXPECT_EQ(old.Channel, 2);
    EXPECT_FALSE(old.IsRefreshable);
    // -1 tells that the record had no logical channel, which 0 could not do if 0 were a stored
    // number. Such a source is still found by its position in Channel.
    EXPECT_EQ(old.LogicalChannel, -1);
    EXPECT_EQ(old.Uom, -1);
}
