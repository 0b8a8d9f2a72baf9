#include "db/row_reader.h"

#include <limits>
#include <string>

namespace tarnik::db {

namespace {

const char* storage_class(int t) {
  switch (t) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

Error wrong_type(const Stmt& s, int col) {
  const char* name = sqlite3_column_name(s.raw(), col);
  return err("Invalid column type " + std::string(storage_class(sqlite3_column_type(s.raw(), col))) +
             " at index: " + std::to_string(col) + ", name: " + (name ? name : ""));
}

// The column's text straight into the record's string (NULL reads as "", as Stmt::text).
void assign_text(std::string& to, const Stmt& s, int col) {
  const auto* p = sqlite3_column_text(s.raw(), col);
  if (!p) {
    to.clear();
    return;
  }
  to.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s.raw(), col)));
}

}  // namespace

Status read_row_into(const codec::RecordDesc& d, void* rec, const Stmt& s, int first_col) {
  int col = first_col;
  for (const auto& f : d.fields) {
    if (f.kind == codec::Kind::List) continue;  // lists never come from one row
    void* slot = f.slot(rec);
    const int type = sqlite3_column_type(s.raw(), col);
    switch (f.kind) {
      case codec::Kind::Text:
        if (type == SQLITE_NULL || type == SQLITE_BLOB) return wrong_type(s, col);
        assign_text(*static_cast<std::string*>(slot), s, col);
        break;
      case codec::Kind::OptText:
        if (type == SQLITE_BLOB) return wrong_type(s, col);
        if (type == SQLITE_NULL) {
          static_cast<std::optional<std::string>*>(slot)->reset();
        } else {
          assign_text(static_cast<std::optional<std::string>*>(slot)->emplace(), s, col);
        }
        break;
      case codec::Kind::F64:
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return wrong_type(s, col);
        *static_cast<double*>(slot) = s.real(col);
        break;
      case codec::Kind::I32: {
        if (type != SQLITE_INTEGER) return wrong_type(s, col);
        const auto v = s.integer(col);
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
          return err("Integer " + std::to_string(v) + " out of range at index " + std::to_string(col));
        }
        *static_cast<std::int32_t*>(slot) = static_cast<std::int32_t>(v);
        break;
      }
      case codec::Kind::Bool:
        if (type != SQLITE_INTEGER) return wrong_type(s, col);
        *static_cast<bool*>(slot) = s.integer(col) != 0;
        break;
      case codec::Kind::List:
        break;
    }
    ++col;
  }
  return {};
}

}  // namespace tarnik::db
