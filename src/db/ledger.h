// The running-account write shared by customers and suppliers: one ledger row and the matching
// balance change in one transaction.
#pragma once

#include <sqlite3.h>

#include <string>

#include "db/records.h"
#include "util/result.h"

namespace tarnik::db {

struct LedgerStatements {
  const char* insert;  // (id, party_id, user_id, type, amount, notes, created_at)
  const char* update;  // (delta, party_id)
};

// The entry gets a new ULID and the current UTC stamp. Exactly the kind "PAYMENT" lowers the
// balance by the amount; every other kind raises it. The amount is applied as it is.
Status write_ledger_entry(sqlite3* conn, const LedgerStatements& sql, const std::string& party_id,
                          const std::string& user_id, const std::string& kind, double amount,
                          const OptText& notes);

}  // namespace tarnik::db
