#pragma once
// What the profile model needs of the application shell: the unit list and
// default unit of the settings, and whether several profiles are shown at
// once. The shell installs its own instance (or sets the values on the
// default one); until then the defaults below hold.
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

// The services in force.
ModelServices& modelServices();
// Installs services (not owned); nullptr restores the built-in default.
void setModelServices(ModelServices* services);
