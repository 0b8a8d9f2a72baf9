// The schema batch: 28 tables and 4 indexes, each created only when missing. There is no
// version number; columns that later versions added are brought in by the migrations.
#pragma once

namespace tarnik::db {

extern const char* const kSchemaSql;

// Indexes beyond the schema's own four that the screens' figures need on a large store: one
// sale's items, the best sellers (a covering index, so the grouping never sorts the items), and
// the sales of a day as date(created_at) reads it (db/date_window.h).
// Run after the migrations; creating them on an existing store is a one-time cost.
extern const char* const kPerformanceIndexSql;

// Indexes on columns the migrations add to older files; run after them. A sale recorded from a
// payment carries its id, and no two sales carry the same one.
extern const char* const kMigratedIndexSql;

}  // namespace tarnik::db
