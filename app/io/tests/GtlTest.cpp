// The native document: writing, reading back, the questions and the failures.
#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>

#include "app/core/modFile.h"
#include "app/core/modTimeZone.h"
#include "app/core/modVersion.h"
#include "app/io/GtlFile.h"
#include "app/io/frmIOGtl.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsSourcePGE.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using iotest::writeFile;

// Builds a profile of n quarter-hour samples that rise by 0.25 from first, with every seventh one
// missing, starting at the fourth. For first = 1 the samples are 1, 1.25, 1.5, missing, 2. The
// accented second title puts text beyond ASCII into the record, and the start 40179.25 has a time
// of day, 06:00, as its fraction.
std::shared_ptr<clsLoadshape> profile(const std::string& title, int n, double first) {
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = title;
    p->Title2 = "caf\xC3\xA9";
    p->SampleRate(900);
    p->StartTime(40179.25);
    p->Units(iotest::unit("kWh"));
    p->TimeZone(modTimeZone::LoadTimeZone("Pacific Standard Time"));
    for (int i = 0; i < n; ++i) p->AppendData(i % 7 == 3 ? MISSING_VALUE : first + i * 0.25);
    return p;
}

// Each profile brings something different to the record: A holds a full day of 96 samples and a
// source, B negative values, a line colour and a changed day highlight, and C no samples at all.
ProfileSet threeProfiles() {
    auto a = profile("A", 96, 1);
    auto b = profile("B", 10, -5);
    auto c = profile("C", 0, 0);
    auto src = std::make_shared<clsSourcePGE>();
    a->Source(src);
    b->LineColor = 0x00FF00;
    b->HighlightDOW(1, false);  // Sundays left out
    b->UpdateHighlighting();
    return ProfileSet{a, b, c};
}

class Gtl : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_home::makeTempDir("gtl");
        iotest::installUnits();
    }
    iotest::HostGuard host;
    ui::ScriptedPrompts script;
    std::string folder;

    // Imports the paths through the wizard; gives the wizard's result.
    ProfileSet open(const std::vector<std::string>& paths, bool* cancelled = nullptr, CollectionRef* kept = nullptr) {
        auto* w = ui::Load<frmIOGtl>();
        auto names = std::make_shared<Collection>();
        for (const auto& p : paths) names->Add(Variant(p));
        w->setFilenames(names);
        w->ShowImport();
        // The results are taken before Unload, which ends the form they come from.
        ProfileSet got = w->Loadshapes();
        if (cancelled) *cancelled = w->Cancelled();
        if (kept) *kept = w->Filenames();
        ui::Unload(w);
        return got;
    }
    // Exports the profiles through the wizard to a path given beforehand, so no file dialog opens.
    // The wizard reports a failed write as cancelled, so false means that nothing was saved, for
    // whatever reason.
    bool save(const std::string& path, const ProfileSet& profiles) {
        auto* w = ui::Load<frmIOGtl>();
        auto names = std::make_shared<Collection>();
        names->Add(Variant(path));
        w->setFilenames(names);
        w->setLoadshapes(profiles);
        w->ShowExport();
        bool ok = !w->Cancelled();
        ui::Unload(w);
        return ok;
    }
};

// The two text lines in front of the profile count. The version is that of the running program, so
// files built with this header raise neither the question about a foreign file nor the one about a
// newer version.
std::string header() { return "Kestrabel\r\n" + modVersion::GetVersionText() + "\r\n"; }

// Copies the integer's bytes as they lie in memory, which is the file's little-endian order on a
// little-endian machine.
std::string le32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// A text is stored as its length in four bytes and then its characters, with no terminator. The 12
// characters of clsLoadshape therefore take 16 bytes.
std::string prefixed(const std::string& s) { return le32(static_cast<int32_t>(s.size())) + s; }

// The bytes of one profile's record.
std::string recordOf(const clsLoadshape& p, const std::string& folder) {
    std::string path = folder + "/one.rec";
    // The same path serves each call, so an earlier record is removed first to keep its bytes out
    // of the new one.
    std::filesystem::remove(path);
    {
        // The guard's block ends before the file is read back, so the record is closed and
        // complete by then.
        modFile::FileNumberGuard f(modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessWrite));
        p.AppendToFile(f.Number());
    }
    return testsupport::ReadFileBytes(path);
}

}  // namespace

TEST_F(Gtl, ThreeProfilesRoundTripByteForByte) {
    ProfileSet three = threeProfiles();
    std::string path = folder + "/doc.gtl";
    ASSERT_TRUE(save(path, three));
    const std::string bytes = testsupport::ReadFileBytes(path);
    EXPECT_EQ(bytes.substr(0, header().size()), header());
    // The count follows the header directly. After it each entry is a type name with its length,
    // followed by the profile's record.
    EXPECT_EQ(bytes.substr(header().size(), 4), le32(3));
    EXPECT_EQ(bytes.substr(header().size() + 4, 16), prefixed("clsLoadshape"));
    EXPECT_EQ(host.host.texts.back(), "");  // progress text put back
    EXPECT_FALSE(host.host.visible);

    // Starts as true, so that the check below passes only if the wizard's own answer was false.
    bool cancelled = true;
    ProfileSet back = open({path}, &cancelled);
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_TRUE(script.shown().empty());
    for (long i = 1; i <= 3; ++i) {
        const auto& a = three.Item(i);
        const auto& b = back.Item(i);
        EXPECT_EQ(b->Key, "");
        EXPECT_EQ(b->Title1, a->Title1);
        EXPECT_EQ(b->Title2, "caf\xC3\xA9");
        EXPECT_EQ(b->Units()->Name, "kWh");
        EXPECT_EQ(b->TimeZone()->StandardName, "Pacific Standard Time");
        // The missing samples are compared as plain values along with the rest, so a gap has to
        // come back as the same mark in the same place.
        EXPECT_EQ(b->RawValues(), a->RawValues());
        EXPECT_EQ(b->InactiveFlags(), a->InactiveFlags());
        // The GUID is read from the record and not made anew. The byte comparison at the end
        // depends on that too.
        EXPECT_EQ(b->GUID, a->GUID);
    }
    ASSERT_TRUE(back.Item(1)->Source());
    EXPECT_EQ(back.Item(1)->Source()->ClassName(), "clsSourcePGE");
    EXPECT_EQ(back.Item(2)->LineColor, 0x00FF00);
    // Written again, the same bytes.
    std::string again = folder + "/again.gtl";
    ASSERT_TRUE(save(again, back));
    EXPECT_EQ(testsupport::ReadFileBytes(again), bytes);
}

TEST_F(Gtl, CountsAndTypeNames) {
    auto p = profile("P", 4, 2);
    const std::string rec = recordOf(*p, folder);
    // The count is an upper limit. A file that ends after a whole entry is read without complaint
    // even if the count promised more, and entries beyond the count are left alone. Type names
    // match in any case, with or without the cls prefix. A damaged file with no profile read
    // counts as cancelled, while an unknown type after a good profile gives a message and keeps
    // that profile.
    struct Case {
        const char* name;
        std::string bytes;
        long profiles;
        std::vector<std::string> messages;
        bool cancelled;
    } cases[] = {
        {"empty", header() + le32(0), 0, {}, false},
        {"count above the entries", header() + le32(5) + prefixed("clsLoadshape") + rec, 1, {}, false},
        {"count below the entries", header() + le32(1) + prefixed("clsLoadshape") + rec + prefixed("clsLoadshape") + rec, 1, {}, false},
        {"type names in any case", header() + le32(2) + prefixed("LOADshape") + rec + prefixed("clsloadSHAPE") + rec, 2, {}, false},
        {"unknown type after a profile", header() + le32(3) + prefixed("clsLoadshape") + rec + prefixed("clsSeason") + rec,
         1, {"The file contains objects of unknown type."}, false},
        {"negative count", header() + le32(-1), 0,
         {"Error reading file: The profile data is damaged or incomplete (the profile count is negative)."}, true},
        {"no count", header(), 0,
         {"Error reading file: The profile data is damaged or incomplete (the profile count is missing)."}, true},
        {"type name past the end", header() + le32(1) + le32(1000) + "clsLoad", 0,
         {"Error reading file: The profile data is damaged or incomplete (a text runs past the end of the file)."}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the messages of the case before, so that the texts compared below belong to this
        // file alone.
        script.clear();
        std::string path = writeFile(folder, "case.gtl", c.bytes);
        bool cancelled = false;
        CollectionRef kept;
        ProfileSet got = open({path}, &cancelled, &kept);
        EXPECT_EQ(got.Count(), c.profiles);
        EXPECT_EQ(script.texts(), c.messages);
        EXPECT_EQ(cancelled, c.cancelled);
        // Only a file read whole stays a document path.
        EXPECT_EQ(kept->Count(), c.messages.empty() ? 1 : 0);
        // An empty set has no first item to compare.
        if (got.Count() > 0) {
            EXPECT_EQ(got.Item(1)->RawValues(), p->RawValues());
        }
    }
}

TEST_F(Gtl, TitleAndVersionQuestions) {
    auto p = profile("P", 2, 2);
    // The body is the same good profile in each case, so the two header lines alone decide the
    // outcome.
    const std::string body = le32(1) + prefixed("clsLoadshape") + recordOf(*p, folder);
    const std::string notOurs = "The file does not appear to be a valid Vorlane file. Should I attempt to read it anyway?";
    const std::string newer =
        "The file appears to have been created with a newer version of Kestrabel.Should I attempt to read it anyway?";
    // A known program name may stand anywhere in the first line, but its case matters: the
    // lower-case spelling raises the question. The version is looked at after the name is
    // accepted. A version that is no number brings up the same question as a foreign name.
    struct Case {
        std::string head;
        int answer;  // 0: no question expected
        std::string question;
        long profiles;
    } cases[] = {
        {"Saved by Vorlane Pro\r\n5.0\r\n", 0, "", 1},
        {"Old Gantrel build\r\n1.2\r\n", 0, "", 1},
        {"vorlane\r\n5.0\r\n", ui::mb::No, notOurs, 0},
        {"vorlane\r\n99.0\r\n", ui::mb::Yes, notOurs, 1},  // Yes skips the version test
        {"Kestrabel\r\n99.1\r\n", ui::mb::No, newer, 0},
        {"Kestrabel\r\n99.1\r\n", ui::mb::Yes, newer, 1},
        {"Kestrabel\r\nbanana\r\n", ui::mb::No, notOurs, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        script.clear();
        // An answer is queued only where a question is expected.
        if (c.answer) script.answerMsgBox(c.answer);
        std::string path = writeFile(folder, "q.gtl", c.head + body);
        bool cancelled = false;
        ProfileSet got = open({path}, &cancelled);
        EXPECT_EQ(got.Count(), c.profiles);
        EXPECT_EQ(script.texts(), c.answer ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        if (c.answer) {
            EXPECT_EQ(script.last().style, ui::mb::YesNo);
        }
        // Answering No leaves the file unread. As it was the only path, the whole import then
        // counts as cancelled.
        EXPECT_EQ(cancelled, c.profiles == 0);
    }
}

TEST_F(Gtl, NewerRecordKeepsTheProfilesBeforeIt) {
    auto p = profile("P", 3, 1);
    std::string rec = recordOf(*p, folder);
    std::string newerRec = rec;
    const double v = 38400;  // a layout of a later version
    // A record begins with its layout version as an eight-byte double. Only that number is
    // changed, so the refusal must come from the version and not from damaged data behind it.
    newerRec.replace(0, 8, std::string(reinterpret_cast<const char*>(&v), 8));
    std::string path = writeFile(folder, "newer.gtl", "Kestrabel\r\n5.4\r\n" + le32(3) + prefixed("clsLoadshape") + rec +
                                                          prefixed("clsLoadshape") + rec + prefixed("clsLoadshape") + newerRec);
    bool cancelled = true;
    CollectionRef kept;
    ProfileSet got = open({path}, &cancelled, &kept);
    // The first two records are read before the third is refused. The import succeeds with them,
    // but the path is not kept as a document, because the file was not read whole. The message
    // takes its 5.4 from the file's second header line.
    EXPECT_EQ(got.Count(), 2);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(kept->Count(), 0);
    EXPECT_EQ(script.texts(), std::vector<std::string>{"The file was created with Kestrabel 5.4. You must update your "
                                                       "version of Kestrabel in order to open it correctly."});
}

TEST_F(Gtl, FileOfAnEarlierRecordVersionReads) {
    ProfileSet got = open({iotest::fixture("older_record.gtl")});
    ASSERT_EQ(got.Count(), 1);
    const auto& p = got.Item(1);
    EXPECT_EQ(p->Title1, "One");
    EXPECT_EQ(p->Title2, "Two");
    EXPECT_EQ(p->Title3, "Three");
    EXPECT_EQ(p->TimeZone()->StandardName, "Central Standard Time");
    // The samples, titles, time zone and source of the earlier layout must all arrive in their own
    // fields, and without a message.
    EXPECT_EQ(p->RawValues(), (std::vector<double>{10, 20}));
    EXPECT_EQ(p->SampleRate(), 3600);
    EXPECT_EQ(p->AccountNumber, "Acct");
    ASSERT_TRUE(p->Source());
    EXPECT_EQ(p->Source()->ClassName(), "clsSourceSCE");
    EXPECT_TRUE(script.shown().empty());
}

TEST_F(Gtl, TruncatedAndDamagedFilesReportAndNeverCrash) {
    ProfileSet three = threeProfiles();
    std::string good = folder + "/good.gtl";
    ASSERT_TRUE(save(good, three));
    const std::string bytes = testsupport::ReadFileBytes(good);
    // Every cut shorter than the whole file, and a few flipped bytes.
    for (size_t len = header().size() + 4; len < bytes.size(); len += (len < 400 ? 1 : 97)) {
        // The cuts begin right after the count, so the header and the count are whole each time.
        // Below 400 bytes the length grows by one, which hits each boundary between fields there,
        // and after that by 97 to keep the loop short.
        SCOPED_TRACE(len);
        script.clear();
        std::string path = writeFile(folder, "cut.gtl", bytes.substr(0, len));
        ProfileSet got = open({path});
        // The shortest loss still damages the third entry, so three profiles can never come out of
        // a cut file.
        EXPECT_LT(got.Count(), 3);
        // A cut right after a whole entry reads as a shorter count.
        EXPECT_LE(script.shown().size(), 1u);
    }
    for (size_t at = header().size(); at < bytes.size(); at += 53) {
        std::string bad = bytes;
        // Inverting all eight bits makes sure that the byte really changes.
        bad[at] = static_cast<char>(bad[at] ^ 0xFF);
        script.clear();
        // Answers are queued in case the damage leads to a question; those left over do no harm.
        for (int k = 0; k < 3; ++k) script.answerMsgBox(ui::mb::No);
        std::string path = writeFile(folder, "flip.gtl", bad);
        // No more than the absence of an exception is asked for, because a flipped byte inside a
        // sample can still read as a valid number.
        EXPECT_NO_THROW(open({path}));
    }
}

TEST_F(Gtl, OneFailingPathLeavesTheOthers) {
    std::string good = folder + "/good.gtl";
    ASSERT_TRUE(save(good, ProfileSet{profile("G", 2, 1)}));
    std::string bad = writeFile(folder, "bad.gtl", header() + le32(-4));
    std::string missing = folder + "/missing.gtl";
    bool cancelled = true;
    CollectionRef kept;
    // The good file comes last, so it is reached only if the two failures before it do not end the
    // loop.
    ProfileSet got = open({bad, missing, good}, &cancelled, &kept);
    ASSERT_EQ(got.Count(), 1);
    EXPECT_EQ(got.Item(1)->Title1, "G");
    // One readable file is enough for the import to count as done. Of the three paths, just that
    // one is kept.
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(kept->Count(), 1);
    EXPECT_EQ(kept->Item(1).ToString(), good);
    // Each failing path gives its own message, in the order of the paths: first the negative
    // count, then the missing file.
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[1].text, "The file '" + missing + "' could not be opened.");

    // Nothing readable: cancelled, so the caller takes nothing.
    script.clear();
    got = open({missing}, &cancelled, &kept);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(kept->Count(), 0);
}

TEST_F(Gtl, FailedSaveLeavesTheOldFileAndReportsIt) {
    std::string path = folder + "/keep.gtl";
    ASSERT_TRUE(save(path, ProfileSet{profile("Old", 2, 1)}));
    const std::string before = testsupport::ReadFileBytes(path);
    // A folder in the way of the rename: the write fails.
    std::string blocked = folder + "/blocked.gtl";
    // The target name is taken by a folder that is not empty, so a finished file cannot be renamed
    // over it.
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_FALSE(save(blocked, threeProfiles()));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.last().text, "Error writing file: The file '" + blocked + "' could not be written.");
    EXPECT_EQ(script.last().title, "Error");
    // The failed write must not clear the obstacle away either.
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    // No folder to write in.
    EXPECT_FALSE(save(folder + "/no/such/dir/x.gtl", threeProfiles()));
    // The old document is as it was; no temporary file is left behind.
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    // The folder blocked.gtl is passed over as a directory. Of the plain files, keep.gtl is the
    // one expected here, hence the letter k.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (!e.is_directory()) {
            EXPECT_EQ(e.path().filename().string().substr(0, 1), "k") << e.path();
        }
}

TEST_F(Gtl, MembersAndAskedPaths) {
    auto* w = ui::Load<frmIOGtl>();
    EXPECT_EQ(w->ImportFilter(), "Vorlane Files (*.gtl)|*.gtl");
    EXPECT_EQ(w->ExportFilter(), "Vorlane File (*.gtl)|*.gtl");
    EXPECT_EQ(w->WizardName(), "Vorlane File");
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(w->Filenames()->Count(), 0);
    std::string path = folder + "/asked.gtl";
    // No file name is set on the wizard, so ShowExport has to ask for one. The answer is queued
    // first because the dialog opens inside that call.
    script.answerFiles({path});
    w->setLoadshapes(ProfileSet{profile("Asked", 2, 1)});
    w->ShowExport();
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(script.last().request.title, "Save File");
    EXPECT_TRUE(script.last().request.overwritePrompt);
    EXPECT_EQ(w->cmdNext->text().toStdString(), "Save");
    EXPECT_EQ(w->Caption(), "Vorlane File Export Wizard - Step 1 of 1");
    ui::Unload(w);

    // A new form opens the file that the export above has just written, so the title read back
    // shows that the path chosen in the dialog was really used.
    w = ui::Load<frmIOGtl>();
    script.answerFiles({path});
    w->ShowImport();
    EXPECT_EQ(script.last().request.title, "Open File");
    EXPECT_EQ(w->cmdNext->text().toStdString(), "Open");
    ASSERT_EQ(w->Loadshapes().Count(), 1);
    EXPECT_EQ(w->Loadshapes().Item(1)->Title1, "Asked");
    ui::Unload(w);

    w = ui::Load<frmIOGtl>();
    // Closing the file dialog without a choice cancels the whole import.
    script.cancelFileDialog();
    w->ShowImport();
    EXPECT_TRUE(w->Cancelled());
    ui::Unload(w);
}
