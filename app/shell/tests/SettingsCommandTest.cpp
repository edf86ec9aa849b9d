// The settings store from the command line: the built program run as a user
// runs it, on a console without a display, in a settings folder of its own.
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/shell/SingleInstance.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestHome.h"
#include "platform/testing/TestPaths.h"

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

// kestrabel --settings <args>, in this test's settings folder (or `home`).
Outcome settings(const std::vector<std::string>& args, const std::string& home = testing_home::path()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    env.insert("KESTRABEL_HOME", QString::fromStdString(home));
    QStringList arguments{"--settings"};
    for (const std::string& a : args) arguments << QString::fromStdString(a);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(KB_KESTRABEL_BINARY, arguments);
    Outcome o;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) return o;
    o.code = p.exitCode();
    o.out = p.readAllStandardOutput().toStdString();
    o.err = p.readAllStandardError().toStdString();
    return o;
}

const std::string kProgramKey = "Software\\Pendrova\\Kestrabel\\";

void storeRaw(const std::string& section, const std::string& name, reg::ValueType type,
              const std::vector<std::uint8_t>& data) {
    reg::HKey k{};
    ASSERT_EQ(reg::CreateKey(reg::HKEY_CURRENT_USER, kProgramKey + section, reg::KEY_ALL_ACCESS, &k), reg::ERROR_SUCCESS);
    EXPECT_EQ(reg::SetValue(k, name, type, data.data(), static_cast<std::uint32_t>(data.size())), reg::ERROR_SUCCESS);
    reg::CloseKey(k);
}

reg::Value readRaw(const std::string& section, const std::string& name) {
    reg::Value v;
    reg::HKey k{};
    if (reg::OpenKey(reg::HKEY_CURRENT_USER, kProgramKey + section, reg::KEY_READ, &k) != reg::ERROR_SUCCESS) return v;
    reg::QueryValue(k, name, &v.type, &v.data);
    reg::CloseKey(k);
    return v;
}

std::vector<std::uint8_t> dword(std::uint32_t n) {
    std::vector<std::uint8_t> data(4);
    std::memcpy(data.data(), &n, 4);
    return data;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SettingsCommand, AValueSetIsWhatTheProgramReadsAndTheOthersStay) {
    modRegistry::SaveRegSetting("", "Settings", "AllowMultipleInstances", Variant("False"));
    // A running instance is left alone by list and get.
    QLocalServer running;
    ASSERT_TRUE(running.listen(QString::fromStdString(singleinstance::ServerName())));
    running.close();

    Outcome o = settings({"set", "Settings", "WebsiteAddress", "https://www.example.com/kestrabel?a=1&b=2"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(has(o.err, "Settings\\WebsiteAddress was not set before")) << o.err;
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "WebsiteAddress"), "https://www.example.com/kestrabel?a=1&b=2");
    EXPECT_EQ(readRaw("Settings", "WebsiteAddress").type, reg::REG_SZ);

    o = settings({"set", "settings", "websiteaddress", "https://www.example.org"});  // names in any case
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    o = settings({"set", "MeterSmartSettings", "ServiceURL", "https://metersmart.example.com/api"});
    EXPECT_EQ(o.code, 0) << o.err;

    o = settings({"get", "Settings", "WebsiteAddress"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "https://www.example.org\n");
    o = settings({"list", "Settings"});
    EXPECT_EQ(o.out, "Settings\\AllowMultipleInstances = False\nSettings\\WebsiteAddress = https://www.example.org\n");
    o = settings({"list"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(has(o.out, "Settings\\AllowMultipleInstances = False\n")) << o.out;
    EXPECT_TRUE(has(o.out, "MeterSmartSettings\\ServiceURL = https://metersmart.example.com/api\n")) << o.out;
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "AllowMultipleInstances"), "False");

    running.listen(QString::fromStdString(singleinstance::ServerName()));
    EXPECT_EQ(settings({"get", "Settings", "WebsiteAddress"}).code, 0);
    EXPECT_EQ(settings({"list"}).code, 0);
    EXPECT_FALSE(running.waitForNewConnection(0));
}

// Set while the program runs, the value would be overwritten when it ends.
TEST(SettingsCommand, SetIsRefusedWhileTheProgramRuns) {
    QLocalServer running;
    ASSERT_TRUE(running.listen(QString::fromStdString(singleinstance::ServerName())));
    const Outcome o = settings({"set", "Settings", "UpdateAddress", "https://updates.example.com/k.inf"});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(has(o.err, "Kestrabel is running")) << o.err;
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "UpdateAddress"), "");
}

TEST(SettingsCommand, AWrongKeyNameOrCommandLineIsSaidAndFails) {
    modRegistry::SaveRegSetting("", "Settings", "DefaultUnit", Variant("kW"));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {{"get", "Setings", "DefaultUnit"}, 1, "there is no settings key Setings"},
        {{"get", "Settings", "DefaultUnits"}, 1, "Settings has no value DefaultUnits (the program uses its default)"},
        {{"list", "Nowhere\\Deeper"}, 1, "there is no settings key Nowhere\\Deeper"},
        {{}, 2, "usage: kestrabel --settings list [KEY]"},
        {{"show", "Settings"}, 2, "usage:"},
        {{"get", "Settings"}, 2, "usage:"},
        {{"set", "Settings", "DefaultUnit"}, 2, "usage:"},
        {{"list", "Settings", "DefaultUnit"}, 2, "usage:"},
        {{"get", "\\", "DefaultUnit"}, 2, "a key (such as Settings) and a value name are needed"},
        {{"set", "Settings", "", "x"}, 2, "a key (such as Settings) and a value name are needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const Outcome o = settings(c.args);
        EXPECT_EQ(o.code, c.code);
        EXPECT_TRUE(has(o.err, c.says)) << o.err;
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "DefaultUnit"), "kW");
}

TEST(SettingsCommand, AValueKeepsItsType) {
    storeRaw("Settings", "Count", reg::REG_DWORD, dword(5));
    storeRaw("Settings", "Blob", reg::REG_BINARY, {0x01, 0xab});
    Outcome o = settings({"list", "Settings"});
    EXPECT_EQ(o.out, "Settings\\Count (DWORD) = 5\nSettings\\Blob (BINARY) = 01 ab\n");

    struct Case {
        std::string given;
        int code;
        std::uint32_t stored;
    };
    const Case cases[] = {
        {"0x10", 0, 16}, {"4294967295", 0, 4294967295u}, {"-1", 0, 4294967295u}, {"12", 0, 12},
        {"abc", 1, 12}, {"12.5", 1, 12}, {"4294967296", 1, 12}, {"", 1, 12}, {"0x", 1, 12}, {" 7", 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        o = settings({"set", "Settings", "Count", c.given});
        EXPECT_EQ(o.code, c.code) << o.err;
        if (c.code != 0) {
            EXPECT_TRUE(has(o.err, "is a DWORD") && has(o.err, "'" + c.given + "' is not one")) << o.err;
            EXPECT_TRUE(has(o.err, "(or 0x followed by up to 8 hexadecimal digits)")) << o.err;
        }
        const reg::Value v = readRaw("Settings", "Count");
        EXPECT_EQ(v.type, reg::REG_DWORD);
        EXPECT_EQ(v.data, dword(c.stored));
    }
    EXPECT_EQ(settings({"get", "Settings", "Count"}).out, "12\n");
    // Listed as the program reads it.
    storeRaw("Settings", "Count", reg::REG_DWORD, dword(0xffffffffu));
    Variant read;
    ASSERT_TRUE(modRegistry::ReadRegValue(reg::HKEY_CURRENT_USER, kProgramKey + "Settings", "Count", read));
    EXPECT_EQ(read.ToInt32(), -1);
    EXPECT_EQ(settings({"get", "Settings", "Count"}).out, "-1\n");
    EXPECT_TRUE(has(settings({"list", "Settings"}).out, "Settings\\Count (DWORD) = -1\n"));

    o = settings({"set", "Settings", "Blob", "01"});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(has(o.err, "BINARY value, which cannot be set from the command line")) << o.err;
    EXPECT_EQ(readRaw("Settings", "Blob").data, (std::vector<std::uint8_t>{0x01, 0xab}));
}

// The store may hold secrets an older version kept: shown as the logs show them.
TEST(SettingsCommand, APasswordIsNeverShown) {
    modRegistry::SaveRegSetting("", "ODBCSettings", "Password", Variant("hunter2"));
    modRegistry::SaveRegSetting("", "ODBCSettings", "ConnectString", Variant("DSN=meters;UID=kb;PWD=hunter2;"));
    modRegistry::SaveRegSetting("", "ODBCSettings", "ServiceURL", Variant("https://kb:hunter2@meters.example.com/x"));
    storeRaw("ODBCSettings", "pwd", reg::REG_DWORD, dword(1234));
    const Outcome list = settings({"list", "ODBCSettings"});
    EXPECT_EQ(list.out,
              "ODBCSettings\\Password = *****\n"
              "ODBCSettings\\ConnectString = DSN=meters;UID=kb;PWD=*****;\n"
              "ODBCSettings\\ServiceURL = https://kb:*****@meters.example.com/x\n"
              "ODBCSettings\\pwd (DWORD) = *****\n");
    EXPECT_EQ(settings({"get", "ODBCSettings", "Password"}).out, "*****\n");
    EXPECT_EQ(settings({"get", "ODBCSettings", "PWD"}).out, "*****\n");
    const Outcome refused = settings({"set", "ODBCSettings", "pwd", "hunter3"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(has(refused.err, "hunter3")) << refused.err;
}

// An older version's settings are taken over by a write, as the program's
// start takes them over; listing and reading leave the store's bytes alone.
TEST(SettingsCommand, ReadingNeverTakesOverAnOlderVersionsSettings) {
    reg::HKey k{};
    ASSERT_EQ(reg::CreateKey(reg::HKEY_CURRENT_USER, "Software\\VB and VBA Program Settings\\Kestrabel\\Settings",
                             reg::KEY_ALL_ACCESS, &k),
              reg::ERROR_SUCCESS);
    const std::string old = "old value";
    ASSERT_EQ(reg::SetValue(k, "DefaultUnit", reg::REG_SZ, reinterpret_cast<const std::uint8_t*>(old.c_str()),
                            static_cast<std::uint32_t>(old.size() + 1)),
              reg::ERROR_SUCCESS);
    reg::CloseKey(k);
    auto bytes = [] {
        std::ifstream in(reg::StorePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"list", "Settings"}, {"get", "Settings", "DefaultUnit"}}) {
        SCOPED_TRACE(args.front());
        settings(args);
        EXPECT_EQ(bytes(), before) << "a read-only command changed the store";
        EXPECT_EQ(readRaw("Settings", "DefaultUnit").type, reg::REG_NONE);
    }
    EXPECT_EQ(settings({"set", "Settings", "Title", "x"}).code, 0);
    EXPECT_EQ(modRegistry::GetRegSetting("", "Settings", "DefaultUnit"), old);
}

// Each value is one line, whatever its text holds.
TEST(SettingsCommand, ATextIsShownOnOneLine) {
    struct Case {
        std::string stored, shown;
    };
    const Case cases[] = {
        {"two\nlines", "\"two\\nlines\""},
        {"a\r\nb", "\"a\\r\\nb\""},
        {"tab\there \\ \"q\"", "\"tab\\there \\\\ \\\"q\\\"\""},
        {"\"quoted\"", "\"\\\"quoted\\\"\""},
        {"Caf\xe9 \x7f", "\"Caf\\xe9 \\x7f\""},
        {"C:\\Users\\me \"x\"", "C:\\Users\\me \"x\""},
        {"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::uint8_t> data(c.stored.begin(), c.stored.end());
        data.push_back(0);
        storeRaw("Settings", "Title", reg::REG_SZ, data);
        const Outcome get = settings({"get", "Settings", "Title"});
        EXPECT_EQ(get.code, 0) << get.err;
        EXPECT_EQ(get.out, c.shown + "\n");
        EXPECT_EQ(settings({"list", "Settings"}).out, "Settings\\Title = " + c.shown + "\n");
    }
}

// Reading never makes, moves or changes a store; one that cannot be opened or
// read is said, and fails. Only a write moves a damaged store aside.
TEST(SettingsCommand, AStoreMissingOrUnreadableIsLeftAsItIs) {
    const std::string home = testing_home::makeTempDir("store");
    const std::string store = home + "/registry.sqlite";
    const std::string junk = "not a settings store\n" + std::string(4096, 'x');
    enum Store { None, Folder, Damaged };
    struct Case {
        std::vector<std::string> args;
        Store holds;
        int code;
        std::string says;
    };
    const std::string cannotRead = "the settings store " + store + " cannot be read; it is left as it is";
    const Case cases[] = {
        {{"list"}, None, 0, ""},
        {{"list", "Settings"}, None, 1, "there is no settings key Settings"},
        {{"get", "Settings", "DefaultUnit"}, None, 1, "there is no settings key Settings"},
        {{"list"}, Folder, 1, "the settings store " + store + " could not be opened"},
        {{"list", "Settings"}, Folder, 1, "the settings store " + store + " could not be opened"},
        {{"get", "Settings", "DefaultUnit"}, Folder, 1, "the settings store " + store + " could not be opened"},
        {{"list"}, Damaged, 1, cannotRead},
        {{"list", "Settings"}, Damaged, 1, cannotRead},
        {{"get", "Settings", "DefaultUnit"}, Damaged, 1, cannotRead},
    };
    auto asideFiles = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(home))
            n += e.path().filename().string().rfind("registry.sqlite.damaged-", 0) == 0;
        return n;
    };
    auto contents = [&] {
        std::ifstream in(store, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") +
                     (c.holds == Folder ? " folder" : c.holds == Damaged ? " damaged" : ""));
        std::filesystem::remove_all(store);
        if (c.holds == Folder) std::filesystem::create_directory(store);
        if (c.holds == Damaged) std::ofstream(store, std::ios::binary) << junk;
        const Outcome o = settings(c.args, home);
        EXPECT_EQ(o.code, c.code) << o.err;
        EXPECT_EQ(o.out, "");
        if (c.says.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_TRUE(has(o.err, c.says)) << o.err;
        EXPECT_EQ(std::filesystem::exists(store), c.holds != None) << "a store was made";
        EXPECT_EQ(std::filesystem::is_directory(store), c.holds == Folder);
        if (c.holds == Damaged) {
            EXPECT_TRUE(contents() == junk) << "the store was changed";
        }
        EXPECT_EQ(asideFiles(), 0) << "the store was moved aside";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home), {}), c.holds == None ? 0 : 1)
            << "a file was made beside the store";
    }

    // Set moves it aside, says so, and stores the value in a new store.
    std::filesystem::remove_all(store);
    std::ofstream(store, std::ios::binary) << junk;
    const Outcome set = settings({"set", "Settings", "DefaultUnit", "kW"}, home);
    EXPECT_EQ(set.code, 0) << set.err;
    EXPECT_TRUE(has(set.err, "moved aside")) << set.err;
    EXPECT_EQ(asideFiles(), 1);
    EXPECT_EQ(settings({"get", "Settings", "DefaultUnit"}, home).out, "kW\n");
}

}  // namespace
