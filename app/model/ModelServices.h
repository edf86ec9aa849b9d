#pragma once
// What the profile model needs of the application shell: the unit list and
// default unit of the settings, and whether several profiles are shown at
// once. The program installs its instance at start-up; tests install this
// class itself, whose values they set.
#include <string>

#include "platform/oleaut/Collection.h"

class ModelServices {
public:
    virtual ~ModelServices() = default;

    // The application's units (clsUnit items, in the units file's order). Default: empty.
    virtual CollectionRef Units() const { return units_; }
    // Name of the unit a new profile takes. Default "None" (the first unit).
    virtual std::string DefaultUnit() const { return defaultUnit_; }
    // Multiple-profile display mode. Default true.
    virtual bool ShowMultiple() const { return showMultiple_; }

    void SetUnits(CollectionRef units) { units_ = units ? std::move(units) : std::make_shared<Collection>(); }
    void SetDefaultUnit(std::string name) { defaultUnit_ = std::move(name); }
    void SetShowMultiple(bool value) { showMultiple_ = value; }

private:
    CollectionRef units_ = std::make_shared<Collection>();
    std::string defaultUnit_ = "None";
    bool showMultiple_ = true;
};

// The services in force; a call before they are installed throws std::logic_error.
ModelServices& modelServices();
// Installs services (not owned); nullptr uninstalls them.
void setModelServices(ModelServices* services);
