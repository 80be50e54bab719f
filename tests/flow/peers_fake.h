// Stand-ins for the components of other subsystems that the level flow calls, used by the
// flow tests when the game does not (yet) register the real type of that name. Every call
// they receive is written to one log the tests read.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/registry.h"

namespace pb::test {

std::vector<std::string>& peerCalls();
// Adds each stand-in whose name `registry` does not know yet.
void addMissingPeers(TypeRegistry& registry);
// Whether the type registered under `name` is this file's stand-in.
bool isStandIn(const TypeRegistry& registry, std::string_view name);

}  // namespace pb::test
