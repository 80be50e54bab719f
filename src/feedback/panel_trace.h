// On a full-screen panel or card (win, death, ranking, settings, bonus offer): tells the
// trace when it shows and when it goes, whoever switched it (game code or a button's data).
#pragma once

#include <string>

#include "platform/component.h"

namespace pb {

class TracedPanel : public Component {
    PB_COMPONENT(TracedPanel, Component)
public:
    // The name the trace gives the panel ("win", "death", ...).
    std::string panelName;

    void fields(FieldVisitor& v) override { v.field("panelName", panelName); }
    void checkData(std::vector<DataError>& errors) override;
    void onEnable() override { report(true); }
    void onDisable() override { report(false); }

private:
    void report(bool shown);
};

}  // namespace pb
