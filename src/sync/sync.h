// The marketplace order check: asks Trendyol, Hepsiburada and N11 for their order lists with
// the credentials of six settings keys and reports only through log lines on stdout. It reads
// no order and stores nothing.
#pragma once

#include <memory>
#include <string>

#include "app_context/services.h"
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "util/poison_mutex.h"
#include "util/result.h"

namespace tarnik::sync {

using DbHandle = std::shared_ptr<PoisonMutex<db::Database>>;

// Whether "marketplace" (exactly) is among the enabled modules.
bool marketplace_enabled(const AppSettings& s);

// One check: each configured marketplace in turn, 30 s per request; a failure of one never
// stops the next. Credentials with a line break are refused before any request is made.
Status sync_marketplace_orders(const AppSettings& s, const app_context::ServiceConfig& svc);

// One pass of the background loop: settings read under the lock (a poisoned lock or a failed
// read skips it silently), then the check when the module is on.
void marketplace_pass(const DbHandle& db, const app_context::ServiceConfig& svc);

// The body of the sync_marketplaces command.
Result<std::string> sync_marketplaces(const DbHandle& db, const app_context::ServiceConfig& svc);

}  // namespace tarnik::sync
