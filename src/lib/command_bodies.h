// The bodies of the commands that read their arguments, lock the Database and run one
// operation of it, answering what the operation answers. `fn` is anything std::invoke calls with
// the Database first: a Database member (&Database::get_customers) or a lambda.
#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "db/database.h"
#include "lib/dispatcher.h"

namespace tarnik::commands {

// fn(Database&).
template <class F>
CommandBody no_args(F fn) {
  return [fn](Args& a) -> Result<OJson> {
    auto s = a.state();
    return answer(with_db(*s, [&](db::Database& db) { return std::invoke(fn, db); }));
  };
}

// fn(Database&) answering a long list the Database writes as JSON text.
template <class F>
TextBody no_args_text(F fn) {
  return [fn](Args& a) -> Result<std::string> {
    auto s = a.state();
    return with_db(*s, [&](db::Database& db) { return std::invoke(fn, db); });
  };
}

// fn(Database&, text) with the text argument `key`.
template <class F>
CommandBody one_text(const char* key, F fn) {
  return [key, fn](Args& a) -> Result<OJson> {
    auto s = a.state();
    const std::string v = a.text(key);
    return answer(with_db(*s, [&](db::Database& db) { return std::invoke(fn, db, v); }));
  };
}

// fn(Database&, record) with the record argument `key`.
template <class R, class F>
CommandBody one_record(const char* key, F fn) {
  return [key, fn](Args& a) -> Result<OJson> {
    auto s = a.state();
    const R rec = a.record<R>(key);
    return answer(with_db(*s, [&](db::Database& db) { return std::invoke(fn, db, rec); }));
  };
}

// fn(Database&, text, value) with the text argument `key` and the argument `value_key`, read
// in that order as a text, a boolean or a number by V.
template <class V, class F>
CommandBody text_and(const char* key, const char* value_key, F fn) {
  return [key, value_key, fn](Args& a) -> Result<OJson> {
    auto s = a.state();
    const std::string t = a.text(key);
    V v{};
    if constexpr (std::is_same_v<V, std::string>) {
      v = a.text(value_key);
    } else if constexpr (std::is_same_v<V, bool>) {
      v = a.boolean(value_key);
    } else {
      static_assert(std::is_same_v<V, double>);
      v = a.number(value_key);
    }
    return answer(with_db(*s, [&](db::Database& db) { return std::invoke(fn, db, t, v); }));
  };
}

// The same for a Database member, the record being the one it takes.
template <class Ret, class R>
CommandBody one_record(const char* key, Ret (db::Database::*fn)(const R&)) {
  return one_record<R, decltype(fn)>(key, fn);
}

}  // namespace tarnik::commands
