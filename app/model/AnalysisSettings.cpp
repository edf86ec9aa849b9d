/*
 * Creates the two list objects, preloads one with the default label properties, and builds the
 * program's single instance on first use.
 */
#include "app/model/AnalysisSettings.h"

AnalysisSettings::AnalysisSettings()
    : VisibleProperties(std::make_shared<Collection>()), FilterRules(std::make_shared<Collection>()) {
    for (int32_t id : {1, 2, 4, 8}) VisibleProperties->Add(Variant(id));
}

AnalysisSettings& analysisSettings() {
    static AnalysisSettings settings;
    return settings;
}
