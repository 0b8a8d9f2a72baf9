// The record codec on arbitrary JSON: every record type in its object and array forms, and the
// dispatcher's argument readers. A record that decodes must encode to a form that decodes back
// to the same record, in both forms; a refusal is an error text.
//
// Input: the first byte picks the record type (and whether the value goes through the
// argument readers); the rest is the JSON text.
#include "util/record_codec.h"

#include <cstdint>
#include <string>
#include <tuple>

#include "check.h"
#include "db/records.h"
#include "lib/dispatcher.h"
#include "util/json.h"

namespace {

using namespace tarnik;
using fuzz::check;

using Records =
    std::tuple<db::Product, db::ProductCategory, db::SaleItem, db::SaleItemRequest, db::SaleRequest,
               db::Warehouse, db::StockTransfer, db::InventoryInItem, db::InventoryInRequest, db::Customer,
               db::CustomerLedgerEntry, db::Supplier, db::SupplierLedgerEntry, db::ServiceOrder,
               db::ServiceCategory, db::CalendarEvent, db::Campaign, db::Expense, db::Personnel,
               db::PersonnelPayment, db::User, db::Branch, db::MarketplaceConfig>;

std::string dumped(const OJson& j) { return j.dump(); }

// The array form of an encoded record: its fields' values in declaration order.
Json as_array(const codec::RecordDesc& d, const OJson& object) {
  Json a = Json::array();
  for (const auto& f : d.fields) a.push_back(Json::parse(object.at(f.key).dump()));
  return a;
}

template <class T>
void round_trip(const Json& input) {
  auto first = T::from_json(input);
  if (!first) {
    check(!first.error().empty(), "a refusal says why");
    return;
  }
  const codec::RecordDesc& d = T::desc();
  const OJson encoded = codec::encode_from(d, &first.value());
  const std::string text = dumped(encoded);

  // The object form.
  const Json object = Json::parse(text, nullptr, false);
  check(!object.is_discarded(), "an encoded record is JSON", text);
  auto again = T::from_json(object);
  check(again.ok(), "an encoded record decodes", text + " -> " + (again ? "" : again.error()));
  check(dumped(codec::encode_from(d, &again.value())) == text, "an encoded record decodes back to itself",
        text);

  // The array form.
  auto from_array = T::from_json(as_array(d, encoded));
  check(from_array.ok(), "the array form of an encoded record decodes",
        text + " -> " + (from_array ? "" : from_array.error()));
  check(dumped(codec::encode_from(d, &from_array.value())) == text,
        "the array form decodes to the same record", text);
}

bool invalid_args_text(const std::string& t, std::string_view key) {
  return t.rfind("invalid args `" + std::string(key) + "` for command `fuzz_reader`: ", 0) == 0;
}

template <class F>
void read_arg(std::string_view key, F&& read) {
  try {
    read();
  } catch (const ArgError& e) {
    check(invalid_args_text(e.text, key), "an argument refusal names its key and command", e.text);
  }
}

template <class T>
void through_args(const Json& input, bool bytes) {
  shell::Invoke call;
  call.cmd = "fuzz_reader";
  call.args = input;
  call.bytes_payload = bytes;
  Args args(call);
  const bool object = input.is_object() && !bytes;
  for (const char* key : {"id", "name", "value", "items", "product", "amount", "enabled"}) {
    read_arg(key, [&] {
      std::string t = args.text(key);
      check(object && input.at(key).is_string() && input.at(key).get<std::string>() == t,
            "a text argument is the text sent");
    });
    read_arg(key, [&] {
      auto t = args.opt_text(key);
      if (!t) check(!object || !input.contains(key) || input.at(key).is_null(), "no text only for no value");
    });
    read_arg(key, [&] {
      bool b = args.boolean(key);
      check(object && input.at(key) == Json(b), "a boolean argument is the boolean sent");
    });
    read_arg(key, [&] {
      double n = args.number(key);
      check(object && input.at(key).is_number(), "a number argument was a number", std::to_string(n));
    });
    read_arg(key, [&] { (void)args.value(key); });
    read_arg(key, [&] { (void)args.record<T>(key); });
    read_arg(key, [&] { (void)args.list<T>(key); });
  }
}

template <std::size_t I = 0>
void dispatch(std::size_t pick, const Json& input, bool via_args, bool bytes) {
  if constexpr (I < std::tuple_size_v<Records>) {
    if (pick == I) {
      using T = std::tuple_element_t<I, Records>;
      if (via_args) {
        through_args<T>(input, bytes);
      } else {
        round_trip<T>(input);
      }
      return;
    }
    dispatch<I + 1>(pick, input, via_args, bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned selector = data[0];
  const Json input = Json::parse(fuzz::as_text(data + 1, size - 1), nullptr, /*allow_exceptions=*/false);
  if (input.is_discarded()) return 0;
  const std::size_t pick = (selector & 0x3f) % std::tuple_size_v<Records>;
  dispatch(pick, input, (selector & 0x40) != 0, (selector & 0x80) != 0);
  return 0;
}
