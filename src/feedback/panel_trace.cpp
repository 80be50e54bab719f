/*
 * Writes a trace event each time a panel is enabled or disabled, and reports an empty panel name
 * as a data error.
 */
#include "feedback/panel_trace.h"

#include "platform/data.h"
#include "platform/world.h"

namespace pb {

void TracedPanel::checkData(std::vector<DataError>& errors) {
    if (panelName.empty()) errors.push_back({"", "/panelName", "expected the panel's name for the trace, found none"});
}

void TracedPanel::report(bool shown) { world().trace().event("panel").field("name", panelName).field("shown", shown); }

}  // namespace pb
