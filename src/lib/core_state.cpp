/*
 * Builds and destroys CoreState where CallGate, held by unique_ptr, is complete.
 */
#include "lib/core_state.h"

#include "lib/dispatcher.h"

namespace tarnik {

CoreState::CoreState() : calls(std::make_unique<CallGate>()) {}

CoreState::~CoreState() = default;

}  // namespace tarnik
