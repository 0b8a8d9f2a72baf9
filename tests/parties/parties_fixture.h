// The parties tests' store: the shared store fixture.
#pragma once

#include "support/store.h"

namespace tarnik::test {

class PartiesStore : public StoreTest {};

}  // namespace tarnik::test
