#pragma once
// The settings of section "Settings" (and the lists loaded with them) that the
// property, label and filter routines read. The main window fills them at load
// and writes them back at unload; until then the defaults below hold.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/oleaut/Collection.h"

struct AnalysisSettings {
    AnalysisSettings();

    // Display names of the properties Title1..Title4.
    std::array<std::string, 4> PropertyTitles{"Name", "Description", "End Use", "Fuel Type"};
    // LoadshapeProperty ids (32-bit integers) whose values make up a profile's label.
    CollectionRef VisibleProperties;
    std::string PropertyDelimiter = ", ";
    // Digits after the decimal point of shown numbers; -1 automatic.
    int32_t DisplayDigits = -1;
    // A chart of a multi-chart view grows to fill its pane, and back, in animated steps.
    bool AnimateZoom = true;

    // Filter rules (clsFilterRule) and how they are applied.
    CollectionRef FilterRules;
    bool FilterMatch = true;        // the rules take part in the filter
    int32_t FilterMethod = 0;       // 0 all rules must hold, 1 any rule
    bool FilterLimit = false;       // limit the number of enabled profiles
    int32_t FilterLimitValue = 25;  // the limit
    int32_t FilterLimitMethod = 0;  // how the kept profiles are picked, 0..7
    bool FilterUpdate = true;       // data changes re-apply the rules

    // Day profiles: how an average day is formed (0..2) and whether
    // curtailment days count in the averages.
    int32_t AverageDayMethod = 0;
    bool IncludeCurtailments = false;

    // The document's enabled profiles (the shell's modMain.EnabledProfiles);
    // unset: the profiles given to the filter are the whole document.
    std::function<CollectionRef()> EnabledProfiles;
};

// The one instance of the program.
AnalysisSettings& analysisSettings();
