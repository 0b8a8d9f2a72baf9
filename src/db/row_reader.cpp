#include "db/row_reader.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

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

bool out_of_i32(std::int64_t v) {
  return v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max();
}

// Whether a column of that storage class may fill a field of that kind (a whole number must
// also fit in 32 bits). Lists never come from a row.
inline bool fits(codec::Kind kind, int type) {
  switch (kind) {
    case codec::Kind::Text:
      return type != SQLITE_NULL && type != SQLITE_BLOB;
    case codec::Kind::OptText:
      return type != SQLITE_BLOB;
    case codec::Kind::F64:
      return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    case codec::Kind::I32:
    case codec::Kind::Bool:
      return type == SQLITE_INTEGER;
    case codec::Kind::List:
      return true;
    default:  // the settings' kinds never come from a row
      return false;
  }
  return true;
}

// The failure of a column that does not fit.
[[gnu::cold]] Error refused(codec::Kind kind, const Stmt& s, int col, int type) {
  if (kind == codec::Kind::I32 && type == SQLITE_INTEGER) {
    return err("Integer " + std::to_string(s.integer(col)) + " out of range at index " + std::to_string(col));
  }
  return wrong_type(s, col);
}

bool refuses(codec::Kind kind, const Stmt& s, int col, int type) {
  return !fits(kind, type) || (kind == codec::Kind::I32 && out_of_i32(s.integer(col)));
}

// Collects a row's text in a buffer on the stack and hands it to the answer in one piece.
class RowText {
 public:
  explicit RowText(std::string& out) : out_(out) {}
  // Room for n bytes, or nullptr when n would not fit even in an empty buffer.
  char* room(size_t n) {
    if (static_cast<size_t>(end() - p_) < n) flush();
    return n <= sizeof buf_ ? p_ : nullptr;
  }
  void done(char* to) { p_ = to; }
  // A short piece kept in a block of 32 bytes: copied whole, the cheapest copy there is.
  struct Piece {
    char bytes[32];
    size_t size;
  };
  void put(const Piece& t) {
    char* p = room(sizeof t.bytes);
    std::memcpy(p, t.bytes, sizeof t.bytes);
    p_ = p + t.size;
  }
  void put(std::string_view t) {
    char* p = room(t.size());
    if (!p) {
      out_.append(t);
      return;
    }
    std::memcpy(p, t.data(), t.size());
    p_ = p + t.size();
  }
  void string(std::string_view t) {
    if (char* p = room(json_string_room(t.size()))) {
      if (char* e = put_json_string(p, t)) {
        p_ = e;
        return;
      }
    }
    flush();
    append_json_string(out_, t);
  }
  void flush() {
    out_.append(buf_, static_cast<size_t>(p_ - buf_));
    p_ = buf_;
  }

 private:
  const char* end() const { return buf_ + sizeof buf_; }
  std::string& out_;
  char buf_[8192];
  char* p_ = buf_;
};

}  // namespace

Status read_row_into(const codec::RecordDesc& d, void* rec, const Stmt& s, int first_col) {
  int col = first_col;
  for (const auto& f : d.fields) {
    if (f.kind == codec::Kind::List) continue;
    void* slot = f.slot(rec);
    const int type = sqlite3_column_type(s.raw(), col);
    if (refuses(f.kind, s, col, type)) return refused(f.kind, s, col, type);
    switch (f.kind) {
      case codec::Kind::Text:
        assign_text(*static_cast<std::string*>(slot), s, col);
        break;
      case codec::Kind::OptText:
        if (type == SQLITE_NULL) {
          static_cast<std::optional<std::string>*>(slot)->reset();
        } else {
          assign_text(static_cast<std::optional<std::string>*>(slot)->emplace(), s, col);
        }
        break;
      case codec::Kind::F64:
        *static_cast<double*>(slot) = s.real(col);
        break;
      case codec::Kind::I32:
        *static_cast<std::int32_t*>(slot) = static_cast<std::int32_t>(s.integer(col));
        break;
      case codec::Kind::Bool:
        *static_cast<bool*>(slot) = s.integer(col) != 0;
        break;
      case codec::Kind::List:
      default:  // refused above
        break;
    }
    ++col;
  }
  return {};
}

namespace {

// A one-column read by the same rule as a field of that kind.
Status check_value(codec::Kind kind, const Stmt& s, int col) {
  const int type = sqlite3_column_type(s.raw(), col);
  if (refuses(kind, s, col, type)) return refused(kind, s, col, type);
  return {};
}

}  // namespace

Status read_value(const Stmt& s, int col, std::int64_t& out) {
  if (sqlite3_column_type(s.raw(), col) != SQLITE_INTEGER) return wrong_type(s, col);
  out = s.integer(col);
  return {};
}

Status read_value(const Stmt& s, int col, std::int32_t& out) {
  TARNIK_TRY(check_value(codec::Kind::I32, s, col));
  out = static_cast<std::int32_t>(s.integer(col));
  return {};
}

Status read_value(const Stmt& s, int col, double& out) {
  TARNIK_TRY(check_value(codec::Kind::F64, s, col));
  out = s.real(col);
  return {};
}

Status read_value(const Stmt& s, int col, bool& out) {
  TARNIK_TRY(check_value(codec::Kind::Bool, s, col));
  out = s.integer(col) != 0;
  return {};
}

Status read_value(const Stmt& s, int col, std::string& out) {
  TARNIK_TRY(check_value(codec::Kind::Text, s, col));
  assign_text(out, s, col);
  return {};
}

Status read_value(const Stmt& s, int col, std::optional<std::string>& out) {
  TARNIK_TRY(check_value(codec::Kind::OptText, s, col));
  if (sqlite3_column_type(s.raw(), col) == SQLITE_NULL) {
    out.reset();
  } else {
    assign_text(out.emplace(), s, col);
  }
  return {};
}

Result<bool> write_rows_json(const codec::RecordDesc& d, Stmt& s, std::string& out, const RowCheck& after_row,
                             RowForm form) {
  const bool arrays = form == RowForm::Arrays;
  // Each field's key with what comes before it: `{"id":` for the first, `,"name":` after; in
  // arrays only `[` and `,`.
  std::vector<std::string> keys;
  std::vector<RowText::Piece> short_keys;
  keys.reserve(d.fields.size());
  for (const auto& f : d.fields) {
    std::string k = keys.empty() ? (arrays ? "[" : "{") : ",";
    if (!arrays) {
      append_json_string(k, f.key);
      k += ':';
    }
    RowText::Piece piece{};
    if (k.size() <= sizeof piece.bytes) {
      std::memcpy(piece.bytes, k.data(), k.size());
      piece.size = k.size();
    }
    short_keys.push_back(piece);
    keys.push_back(std::move(k));
  }
  out += '[';
  RowText text(out);
  bool first = true;
  for (;;) {
    TARNIK_TRY_ASSIGN(const bool more, s.step());
    if (!more) break;
    const size_t row_start = out.size();
    if (!first) text.put(",");
    first = false;
    int col = 0;
    for (size_t i = 0; i < d.fields.size(); ++i) {
      const codec::Kind kind = d.fields[i].kind;
      if (short_keys[i].size) {
        text.put(short_keys[i]);
      } else {
        text.put(keys[i]);
      }
      if (kind == codec::Kind::List) {
        text.put("[]");  // a record read from a row has its lists empty
        continue;
      }
      const int type = sqlite3_column_type(s.raw(), col);
      if (refuses(kind, s, col, type)) return refused(kind, s, col, type);
      switch (kind) {
        case codec::Kind::OptText:
          if (type == SQLITE_NULL) {
            text.put("null");
            break;
          }
          [[fallthrough]];
        case codec::Kind::Text:
          text.string(s.text_view(col, type));
          break;
        case codec::Kind::F64: {
          char* p = text.room(kJsonNumberRoom);
          text.done(put_json_number(p, s.real(col)));
          break;
        }
        case codec::Kind::I32: {
          char* p = text.room(16);
          text.done(std::to_chars(p, p + 16, static_cast<std::int32_t>(s.integer(col))).ptr);
          break;
        }
        case codec::Kind::Bool:
          text.put(s.integer(col) != 0 ? "true" : "false");
          break;
        case codec::Kind::List:
        default:  // refused above
          break;
      }
      ++col;
    }
    text.put(arrays ? "]" : "}");
    text.flush();
    if (after_row && !after_row(s, out, row_start)) return false;
  }
  out += ']';
  return true;
}

}  // namespace tarnik::db
