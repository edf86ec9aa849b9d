/*
 * Turns unit texts and numeric unit codes into shared clsUnit objects, and reads and writes unit
 * lists as comma-separated lines. A code goes through its table to a text and then through
 * FindUnit, which searches the list that modelServices() holds at that moment, so the same code
 * can give different units as the list changes. ReadUnitFile builds a new list and hands it back
 * without installing it. Reader and writer rely on one field order, so a change to either needs
 * the same change in the other.
 */
#include "app/model/modUnit.h"

#include <cmath>

#include "app/core/modAppPaths.h"
#include "app/core/modCollection.h"
#include "app/core/modFile.h"
#include "app/core/modString.h"
#include "app/model/ModelServices.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/TextCase.h"
#include "platform/ui/Prompts.h"

namespace modUnit {
namespace {

int32_t toLong(const std::string& text) { return Variant(text).ToInt32(); }

// Takes the words True and False in any case, and otherwise a number, where every value but zero
// is true: "-1" gives true and "0" false. Other text raises a type mismatch, which ends the whole
// read.
bool toLogical(const std::string& text) {
    std::string u = textcase::Upper(text);
    if (u == "TRUE") return true;
    if (u == "FALSE") return false;
    double d = 0;
    if (!ParseNumber(text, d)) throw RuntimeError(vberr::TypeMismatch);
    return d != 0;
}

}  // namespace

clsUnitRef FallbackUnit() {
    // Built on the first call and then kept, so a change made through one returned reference shows
    // up for every other holder.
    static const clsUnitRef unit = [] {
        auto u = std::make_shared<clsUnit>();
        u->Name = u->ConsumptionUnit = u->DemandUnit = "Unknown";
        // FindUnit compares with UnitArray and not with Name, so a unit must carry its own name in
        // the array to be found by it.
        u->UnitArray->Add(Variant(u->Name));
        return u;
    }();
    return unit;
}

// Does not return null: the result is a match, the list's first unit or the fallback unit. A
// caller therefore can't tell from the result alone whether the text was matched.
clsUnitRef FindUnit(const std::string& text) {
    CollectionRef units = modelServices().Units();
    if (!units || units->Count() == 0) return FallbackUnit();
    clsUnitRef found;
    // The loop runs to the end without stopping at a match, which is what lets a later unit
    // override an earlier one with the same alias.
    for (const auto& entry : *units) {
        auto unit = entry.value.As<clsUnit>();
        if (unit && modString::IsLikeAny(text, Variant(unit->UnitArray), false)) found = unit;
    }
    if (found) return found;
    // Collection positions start at 1. An entry that holds no clsUnit gives null here, and the
    // fallback unit takes its place.
    auto first = units->Item(1).As<clsUnit>();
    return first ? first : FallbackUnit();
}

CollectionRef ReadUnitFile(std::string& path) {
    auto units = std::make_shared<Collection>();
    if (!modFile::FileExistsChecked(path)) {
        ui::prompts().MsgBox("The unit file, \"" + path + "\", can not be found.\r\n" +
                                 "Please use the following dialog box to locate and open it.",
                             ui::mb::Exclamation, "File not found!");
        ui::FileDialogRequest request;
        request.title = "Open Unit File";
        request.filter = "All Files (*.*)|*.*|Text Files (*.txt)|*.txt";
        request.filterIndex = 2;
        request.cancelError = false;
        ui::FileDialogResult answer = ui::prompts().FileDialog(request);
        // After a cancelled dialog the path keeps its old value, so the check below decides again
        // on the same missing file and the empty list is returned. The user is asked only once.
        if (!answer.cancelled && !answer.files.empty() && !answer.files.front().empty())
            path = answer.files.front();
        if (!modFile::FileExistsChecked(path)) return units;
    }
    modFile::FileNumberGuard file(
        modFile::OpenFileByMode(path, modFile::ModeBinary, modFile::AccessRead, modFile::LockDefault));
    const int fn = file.Number();
    while (!modFile::IsEOF(fn)) {
        std::vector<std::string> f = vbstr::Split(modFile::ReadToDelimiter(fn, "\r\n"), ",");
        // Blank lines and lines with fewer than seven fields are skipped without a message.
        if (f.size() < 7) continue;
        auto unit = std::make_shared<clsUnit>();
        unit->Name = vbstr::Trim(f[0]);
        unit->ConsumptionUnit = vbstr::Trim(f[1]);
        unit->DemandUnit = vbstr::Trim(f[2]);
        // A field that can't be converted throws out of the function, so the units read so far are
        // lost and no partial list reaches the caller.
        unit->DemandSampleRate = toLong(vbstr::Trim(f[3]));
        unit->IsDemand = toLogical(vbstr::Trim(f[4]));
        unit->IsConsumable = toLogical(vbstr::Trim(f[5]));
        unit->UnitArray->Add(Variant(unit->Name));
        // Field 6 is stepped over because it repeats the name, which was added above. For
        // "kW,kWh,kW,3600,True,False,kW,Demand" the array becomes kW, Demand.
        for (size_t i = 7; i < f.size(); ++i) {
            Variant alias(vbstr::Trim(f[i]));
            if (!modCollection::ContainsItem(unit->UnitArray, alias)) unit->UnitArray->Add(alias);
        }
        units->Add(Variant(unit));
    }
    return units;
}

bool WriteUnitFile(const CollectionRef& units, const std::string& path) {
    return modFile::ReplaceFileAtomically(path, [&](int fn) {
        // A null list counts as success with no lines written, unlike a failed write, which
        // returns false.
        if (!units) return true;
        for (const auto& entry : *units) {
            auto unit = entry.value.As<clsUnit>();
            if (!unit) continue;
            // Fields are written without quotes, and ReadUnitFile splits at every comma, so names
            // and aliases must not contain one.
            std::string line = vbstr::Trim(unit->Name);
            line += ',';
            line += vbstr::Trim(unit->ConsumptionUnit);
            line += ',';
            line += vbstr::Trim(unit->DemandUnit);
            line += ',';
            line += std::to_string(unit->DemandSampleRate);
            line += unit->IsDemand ? ",True" : ",False";
            line += unit->IsConsumable ? ",True" : ",False";
            // The array's first element is the name in units that ReadUnitFile built, and it fills
            // the seventh field. A unit with an empty array would give a line of six fields, which
            // the reader skips.
            for (const auto& alias : *unit->UnitArray) {
                line += ',';
                line += vbstr::Trim(alias.value.ToString());
            }
            if (!modFile::PutText(fn, line, "\r\n")) return false;
        }
        return true;
    });
}

std::string DefaultUnitFile() { return modAppPaths::EnsureUserDataFile("units.txt"); }

// Several codes share a text, as 1, 31, 32 and 51 all give "KWH". Codes without a case, such as 0
// or 14, give "kW", which differs from the text of code 2 only in case.
std::string LodestarUnitText(int32_t code) {
    switch (code) {
    case 1: case 31: case 32: case 51: return "KWH";
    case 2: case 52: return "KW";
    case 3: case 33: case 34: case 53: case 56: case 57: case 58: case 59: return "KVARH";
    case 4: case 36: case 54: return "KVAH";
    case 5: case 35: return "DEGREES F";
    case 11: case 41: return "VOLTS";
    case 12: case 42: return "AMPS";
    case 13: case 43: return "DEGREES C";
    case 15: return "AMPLITUDE";
    case 18: case 67: return "MPH";
    case 19: return "FLOW";
    case 22: case 72: return "KVAR";
    case 23: case 73: return "KVA";
    case 25: return "POWER FACTOR";
    case 26: return "HERTZ";
    case 60: return "GPM";
    case 61: case 91: return "BTU";
    case 62: return "THERMS";
    case 63: return "CFM";
    case 64: return "CFS";
    case 66: return "%";
    case 69: case 92: return "GAL";
    case 70: case 90: return "CF";
    case 79: return "$";
    case 80: return "DECATHERMS";
    case 81: return "LBS";
    case 85: return "$/KWH";
    case 86: return "$/MW";
    case 87: return "&/MWH";
    default: return "kW";
    }
}

// The position in the table is the code less one: code 1 reads names[0] and code 125 names[124].
// Entries must keep their order, since an insertion would shift the meaning of every later code.
std::string ZentraUnitText(int32_t code) {
    static const char* const names[] = {
        "kWh", "kW", "kVARh", "kVAh", "temp (F)",
        "kQd", "V2H", "KQH", "KQH (45 Deg)", "I2H",
        "Volts", "Amps", "temp (c)", "Dew Pt.", "Amplitude",
        "Misc.", "MRT", "CM/S", "Flow", "kVAR",
        "kVA", "kVA ratio", "Power Factor", "Hertz", "Feet",
        "Minutes", "On/Off", "Ind kWh", "i.t.kVARh", "i.t.temp (F)",
        "i.t.V2H", "i.t.KQH", "i.t.Volts", "i.t.Amps", "i.t.temp (c)",
        "i.t.MRT", "i.t.CMS", "kWh Out", "kW Out", "kVARh Out",
        "kVAh Out", "KQH Out", "Leading kVARh", "Leading kVARh Out", "Lagging kVARh",
        "Lagging kVARh Out", "GPM", "BTU", "Therms", "CPM",
        "CPS", "WM2", "RH", "MPH", "THI",
        "Gallons", "Cubic Feet", "Temp Diff.", "kVAR Out", "kVA Out",
        "Knots", "Degrees", "Hundred Cubic Feet", "Ft 0.3 / hr", "PSI",
        "Dollars", "DTH", "Pounds", "Lbs. / Hr", "MPounds",
        "MPounds / Hr", "i.t.Cubic Feet", "i.t.BTU", "i.t.Gallons", "Q_Hour",
        "Timing", "Cents", "MWh", "MW", "MVARh",
        "MVAh", "MQd", "MQh", "MVAR", "MVA",
        "MWh Out", "MW Out", "MVARh Out", "MVAh Out", "MQh Out",
        "Leading MVARh", "Leading MVARh Out", "Lagging MVARh", "Lagging MVARh Out", "MVAR Out",
        "MVA Out", "kQ", "kQ 45", "GPH", "Miles",
        "$ (Price)", "Cents (Price)", "CCF per Hour", "Percent", "BTU per Hour",
        "$ per kWh", "$ per MW", "$ per MWh", "Mcf", "Factor",
        "\xC2\xA2/kWh", "Tons", "Ton -Hours", "DTherms", "MMBTU",
        "DTherms/Hr", "MMBTU/Hr", "Therms/Hr", "Mcf/Hr", "w",
        "Wh", "EFLH", "Heating day", "Cooling day", "kVAh RMSEnd Select",
    };
    // A comma left out between two names would join them into one string and shift the rest; the
    // count then drops to 124 and the build stops here. A longer table needs the range check below
    // changed as well.
    static_assert(sizeof names / sizeof names[0] == 125);
    if (code < 1 || code > 125) return "Unknown";
    return names[code - 1];
}

// The table's text is searched like any other, so when no loaded unit matches it FindUnit's own
// substitutes apply.
clsUnitRef LodestarUnit(int32_t code) { return FindUnit(LodestarUnitText(code)); }
clsUnitRef ZentraUnit(int32_t code) { return FindUnit(ZentraUnitText(code)); }

}  // namespace modUnit
