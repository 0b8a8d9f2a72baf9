// The schema batch: 27 tables and 4 indexes, each created only when missing. There is no
// version number; columns that later versions added are brought in by the migrations.
#pragma once

namespace tarnik::db {

extern const char* const kSchemaSql;

}  // namespace tarnik::db
