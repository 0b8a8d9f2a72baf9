// The settings record's readers and writer: exact error texts, defaults, written form and
// round trips.
#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace tarnik::test {
namespace {

// Reads through the parsed-value reader and flattens the result to "ok" or the error text.
// Json::parse throws on malformed text, so the inputs must be valid JSON. Syntax faults, repeated
// keys and positions can be tested only through from_text().
std::string from_value(const std::string& json_text) {
  auto r = AppSettings::from_json_value(Json::parse(json_text));
  return r ? "ok" : r.error();
}

// The same flattening for the reader that works on the stored text itself. It also reports syntax
// faults, and its errors end with the line and column.
std::string from_text(const std::string& text) {
  auto r = AppSettings::from_json(text);
  return r ? "ok" : r.error();
}

// The built-in record as a 49-element array text, for the array forms.
std::string default_array(std::size_t elements = 49) {
  // The ordered object yields its values in declaration order, which is the order the array form
  // is read in. A smaller count cuts the list off at the end, so default_array(48) lacks
  // shortcuts; a count above 49 still gives 49.
  OJson o = AppSettings::built_in_default().to_ojson();
  OJson a = OJson::array();
  for (auto it = o.begin(); it != o.end() && a.size() < elements; ++it) a.push_back(*it);
  return dump_json(a);
}

// Arrays inside one another with nothing in the innermost: nested(2) is [[]].
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // "ok" or the error text
};

// The smallest job that reads: these five keys are required. destination_path may be left out and
// becomes "", and the other texts become null.
const std::string kJob = R"({"id":"a","target":"LOCAL","frequency":"DAILY","hour":2,"is_active":true})";

// Two orders meet in this reader. The members of an object are read in byte order of their keys,
// so a bad business_sector is reported before a bad company_name although it stands second in the
// text. Only when the members present have been read are missing keys looked for, in declaration
// order: with company_name and default_vat_rate given, the first one missing is vat_included, not
// a later one.
TEST(SettingsValueReader, refuses_each_fault_with_its_exact_text) {
  // Whole-number fields take integers only: 5000.0 is refused for scale_port although its value
  // fits, while default_vat_rate, a floating-point field, takes the integer 1. The u16 range ends
  // at 65535 and the u32 range at 4294967295, and the case just above each is refused. For
  // shortcuts the record's own brace is the first level, so 126 brackets make 127 levels and pass,
  // and one more is refused. Unknown keys are ignored whatever they hold.
  const std::vector<Case> cases = {
      {"null", "null", "invalid type: null, expected struct AppSettings"},
      {"text", R"("x")", R"(invalid type: string "x", expected struct AppSettings)"},
      {"integer", "5", "invalid type: integer `5`, expected struct AppSettings"},
      {"boolean", "true", "invalid type: boolean `true`, expected struct AppSettings"},
      {"empty object", "{}", "missing field `company_name`"},
      {"first missing in declaration order", R"({"company_name":"A","default_vat_rate":1})",
       "missing field `vat_included`"},
      {"byte order decides between faults", R"({"company_name":5,"business_sector":true})",
       "invalid type: boolean `true`, expected a string"},
      {"member fault before missing key", R"({"company_name":5})",
       "invalid type: integer `5`, expected a string"},
      {"only the ten required keys", kMinimal, "ok"},
      {"u16 above range", minimal_with(R"("scale_port":65536)"),
       "invalid value: integer `65536`, expected u16"},
      {"u16 negative", minimal_with(R"("scale_port":-1)"), "invalid value: integer `-1`, expected u16"},
      {"u16 as text", minimal_with(R"("scale_port":"5000")"), R"(invalid type: string "5000", expected u16)"},
      {"u16 as whole float", minimal_with(R"("scale_port":5000.0)"),
       "invalid type: floating point `5000.0`, expected u16"},
      {"u16 bounds", minimal_with(R"("scale_port":65535,"pos_port":0)"), "ok"},
      {"u32 above range", minimal_with(R"("scale_baud_rate":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {"u32 top", minimal_with(R"("scale_baud_rate":4294967295)"), "ok"},
      {"f64 as text", R"({"company_name":"A","default_vat_rate":"18"})",
       R"(invalid type: string "18", expected f64)"},
      {"f64 null", R"({"company_name":"A","default_vat_rate":null})", "invalid type: null, expected f64"},
      {"port of mail is a text", minimal_with(R"("smtp_port":587)"),
       "invalid type: integer `587`, expected a string"},
      {"boolean as number", R"({"company_name":"A","vat_included":1})",
       "invalid type: integer `1`, expected a boolean"},
      {"boolean as text", R"({"company_name":"A","vat_included":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      {"list element", minimal_with(R"("enabled_modules":["pos",1])"),
       "invalid type: integer `1`, expected a string"},
      {"list as text", R"({"company_name":"A","enabled_modules":"pos"})",
       R"(invalid type: string "pos", expected a sequence)"},
      {"jobs null", minimal_with(R"("backup_configs":null)"), "invalid type: null, expected a sequence"},
      {"job without id", minimal_with(R"("backup_configs":[{}])"), "missing field `id`"},
      {"job as text", minimal_with(R"("backup_configs":["x"])"),
       R"(invalid type: string "x", expected struct BackupConfig)"},
      {"second job broken", minimal_with(R"("backup_configs":[)" + kJob + R"(,{"id":"b"}])"),
       "missing field `target`"},
      {"key in another case", R"({"Company_Name":"A"})", "missing field `company_name`"},
      {"unknown key with any value", minimal_with(R"("onedrive_refresh_token":{"x":[1,2]})"), "ok"},
      {"shortcuts of any kind", minimal_with(R"("shortcuts":5)"), "ok"},
      {"shortcuts as deep as the stored text allows", minimal_with(R"("shortcuts":)" + nested(126)), "ok"},
      // Regression: a deeper value was accepted, stored, and then made every read fail.
      {"shortcuts deeper than the stored text allows", minimal_with(R"("shortcuts":)" + nested(127)),
       "recursion limit exceeded"},
      {"empty array", "[]", "invalid length 0, expected struct AppSettings with 49 elements"},
      {"48 elements", default_array(48), "invalid length 48, expected struct AppSettings with 49 elements"},
      {"49 elements", default_array(), "ok"},
      {"50 elements", default_array().substr(0, default_array().size() - 1) + ",0]",
       "invalid length 50, expected fewer elements in array"},
      {"array position 38 null",
       [] {
         Json a = Json::parse(default_array());
         // Indexes start at 0 and positions at 1, so a[37] is position 38, backup_configs. A null
         // there is refused just as it is under the key in an object: a job list may be absent but
         // not null.
         a[37] = nullptr;
         return a.dump();
       }(),
       "invalid type: null, expected a sequence"},
      {"array lowest position wins",
       [] {
         Json a = Json::parse(default_array());
         // Two faults at once: a number at position 3, tax_id, and a fiftieth element. The reader
         // goes through the elements before it complains about a surplus, so the type fault is
         // reported and not the length.
         a[2] = 5;
         a.push_back(1);
         return a.dump();
       }(),
       "invalid type: integer `5`, expected a string"},
  };
  // The case name is printed with a mismatch, because the line number is the same for the whole
  // table.
  for (const auto& c : cases) EXPECT_EQ(from_value(c.input), c.expected) << c.name;
}

// Jobs follow the record's rules on a smaller scale: unknown or differently cased keys do not fill
// a field, and a missing key is reported in declaration order. Without id and is_active, id is
// named; without hour and is_active, hour is named.
TEST(BackupConfigReader, refuses_each_fault_with_its_exact_text) {
  auto job = [](const std::string& json_text) {
    auto r = BackupConfig::from_json(Json::parse(json_text));
    return r ? std::string("ok") : r.error();
  };
  // The array form has no defaults: all twelve positions must be there, so four values are refused
  // although an object with five keys reads. destination_path may be left out of an object but not
  // be null. The hour is checked only against the u32 range, so 25 reads as a valid number and
  // this reader puts no clock limit on it.
  const std::vector<Case> cases = {
      {"smallest object", kJob, "ok"},
      {"no id and no is_active", R"({"target":"LOCAL","frequency":"DAILY","hour":2})", "missing field `id`"},
      {"no hour and no is_active", R"({"id":"a","target":"LOCAL","frequency":"DAILY","destination_path":""})",
       "missing field `hour`"},
      {"hour float", R"({"id":"a","target":"L","frequency":"D","hour":2.0,"is_active":true})",
       "invalid type: floating point `2.0`, expected u32"},
      {"hour negative", R"({"id":"a","target":"L","frequency":"D","hour":-1,"is_active":true})",
       "invalid value: integer `-1`, expected u32"},
      {"hour too big", R"({"id":"a","target":"L","frequency":"D","hour":4294967296,"is_active":true})",
       "invalid value: integer `4294967296`, expected u32"},
      {"hour 25 reads", R"({"id":"a","target":"L","frequency":"D","hour":25,"is_active":true})", "ok"},
      {"destination null",
       R"({"id":"a","target":"L","frequency":"D","hour":1,"is_active":true,"destination_path":null})",
       "invalid type: null, expected a string"},
      {"Target in another case", R"({"id":"a","Target":"L","frequency":"D","hour":1,"is_active":true})",
       "missing field `target`"},
      {"a number", "5", "invalid type: integer `5`, expected struct BackupConfig"},
      {"twelve values", R"(["a","FTP","DAILY",2,"",null,null,null,null,null,null,true])", "ok"},
      {"eleven values", R"(["a","FTP","DAILY",2,"",null,null,null,null,null,null])",
       "invalid length 11, expected struct BackupConfig with 12 elements"},
      {"four values", R"(["a","FTP","DAILY",2])",
       "invalid length 4, expected struct BackupConfig with 12 elements"},
      {"thirteen values", R"(["a","FTP","DAILY",2,"",null,null,null,null,null,null,true,0])",
       "invalid length 13, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(job(c.input), c.expected) << c.name;

  // Absent members do not stay absent after a round trip. The writer puts out all twelve keys in
  // declaration order, with "" for destination_path and null for the optional texts.
  auto small = BackupConfig::from_json(Json::parse(kJob));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->destination_path, "");
  EXPECT_EQ(
      dump_json(small->to_ojson()),
      R"({"id":"a","target":"LOCAL","frequency":"DAILY","hour":2,"destination_path":"","ftp_host":null,)"
      R"("ftp_user":null,"ftp_pass":null,"cloud_token":null,"cloud_refresh_token":null,"last_run":null,)"
      R"("is_active":true})");
}

// Unlike the device keys in the settings record, nothing here has a fallback: all six keys are
// required even when the mode makes no use of them, so a SERIAL scale without ip is refused.
// Callers that pass a partial configuration get an error, not COM1 or 9600.
TEST(ScaleConfigReader, refuses_each_fault_with_its_exact_text) {
  auto scale = [](const std::string& json_text) {
    auto r = ScaleConfig::from_json_value(Json::parse(json_text));
    return r ? std::string("ok") : r.error();
  };
  // When baud_rate and port are both wrong, baud_rate is named. The number limits are those of the
  // settings record: 65535 is the highest port and 9600.0 is not an integer. Extra keys are
  // ignored in an object, but an extra element in an array is an error.
  const std::vector<Case> cases = {
      {"empty", "{}", "missing field `mode`"},
      {"mode only", R"({"mode":"SERIAL"})", "missing field `com_port`"},
      {"serial without ip and port",
       R"({"mode":"SERIAL","com_port":"COM1","baud_rate":9600,"protocol":"CAS"})", "missing field `ip`"},
      {"ip null",
       R"({"mode":"SERIAL","com_port":"COM1","baud_rate":9600,"protocol":"CAS","ip":null,"port":1})",
       "invalid type: null, expected a string"},
      {"port 65536", R"({"mode":"S","com_port":"C","baud_rate":1,"protocol":"P","ip":"","port":65536})",
       "invalid value: integer `65536`, expected u16"},
      {"port -1", R"({"mode":"S","com_port":"C","baud_rate":1,"protocol":"P","ip":"","port":-1})",
       "invalid value: integer `-1`, expected u16"},
      {"baud float", R"({"mode":"S","com_port":"C","baud_rate":9600.0,"protocol":"P","ip":"","port":1})",
       "invalid type: floating point `9600.0`, expected u32"},
      {"baud before port", R"({"mode":"S","com_port":"C","baud_rate":-5,"protocol":"P","ip":"","port":"x"})",
       "invalid value: integer `-5`, expected u32"},
      {"keys in another case", R"({"Mode":"S","COM_PORT":"C"})", "missing field `mode`"},
      {"extra keys", R"({"mode":"S","com_port":"C","baud_rate":1,"protocol":"P","ip":"","port":65535,"x":1})",
       "ok"},
      {"array of six", R"(["ETHERNET","COM1",9600,"GENERIC","192.168.1.50",5000])", "ok"},
      {"array of five", R"(["ETHERNET","COM1",9600,"GENERIC","192.168.1.50"])",
       "invalid length 5, expected struct ScaleConfig with 6 elements"},
      {"array of seven", R"(["ETHERNET","COM1",9600,"GENERIC","192.168.1.50",5000,1])",
       "invalid length 7, expected fewer elements in array"},
      {"text", R"("x")", R"(invalid type: string "x", expected struct ScaleConfig)"},
  };
  for (const auto& c : cases) EXPECT_EQ(scale(c.input), c.expected) << c.name;
  // Passing the length check does not prove that the elements landed in the right fields, so the
  // six values are compared one by one with mode, com_port, baud_rate, protocol, ip and port.
  auto arr =
      ScaleConfig::from_json_value(Json::parse(R"(["ETHERNET","COM1",9600,"GENERIC","192.168.1.50",5000])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(*arr, (ScaleConfig{"ETHERNET", "COM1", 9600, "GENERIC", "192.168.1.50", 5000}));
}

TEST(SettingsTextReader, refuses_each_fault_with_its_exact_text_and_position) {
  // Many expected columns below are computed from these 218 bytes. If the minimal record changes
  // length, the test stops here instead of reporting a long list of wrong columns.
  ASSERT_EQ(kMinimal.size(), 218u);
  // Cuts pos_enabled off the end and closes the object again, 20 bytes shorter. A missing key is
  // noticed only at the closing brace, so the expected column is the length of the text, 198.
  const std::string without_pos = kMinimal.substr(0, kMinimal.find(R"(,"pos_enabled")")) + "}";
  ASSERT_EQ(without_pos.size(), 198u);
  const std::string arr = default_array();
  // The array without its closing bracket, ready for a faulty tail. With ",]" or ",0]" appended,
  // the comma stands at size + 1 and the byte that is reported at size + 2.
  const std::string arr_open = arr.substr(0, arr.size() - 1);
  const std::string deep_ok = minimal_with(R"("shortcuts":)" + nested(126));
  const std::string deep_bad = minimal_with(R"("shortcuts":)" + nested(127));
  // The column of the bracket that goes one level too deep. find() gives the zero-based start of
  // the key, 12 passes the key and its colon to the first bracket, 126 moves on to the 127th, and
  // 1 turns the offset into a column. The record's brace is level 1, so the 127th bracket opens
  // level 128.
  const std::size_t opener_128 = deep_bad.find(R"("shortcuts":)") + 12 + 126 + 1;

  const std::vector<Case> cases = {
      {"empty text", "", "EOF while parsing a value at line 1 column 0"},
      {"three spaces", "   ", "EOF while parsing a value at line 1 column 3"},
      {"two line feeds", "\n\n", "EOF while parsing a value at line 3 column 0"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"a letter", "x", "expected value at line 1 column 1"},
      {"null", "null", "invalid type: null, expected struct AppSettings at line 1 column 4"},
      {"true", "true", "invalid type: boolean `true`, expected struct AppSettings at line 1 column 4"},
      {"integer", "5", "invalid type: integer `5`, expected struct AppSettings at line 1 column 1"},
      {"string", R"("abc")", R"(invalid type: string "abc", expected struct AppSettings at line 1 column 5)"},
      {"empty object", "{}", "missing field `company_name` at line 1 column 2"},
      {"empty object and blanks", "{}\n  ", "missing field `company_name` at line 1 column 2"},
      {"empty array", "[]",
       "invalid length 0, expected struct AppSettings with 49 elements at line 1 column 2"},
      {"one element", R"(["Tarnik"])",
       "invalid length 1, expected struct AppSettings with 49 elements at line 1 column 10"},
      {"number for text", R"({"company_name":5})",
       "invalid type: integer `5`, expected a string at line 1 column 17"},
      {"array for text", R"({"company_name":[]})",
       "invalid type: sequence, expected a string at line 1 column 16"},
      {"member fault before missing key", R"({"company_name":1,"scale_mode":"SERIAL"})",
       "invalid type: integer `1`, expected a string at line 1 column 17"},
      {"text order decides", R"({"scale_port":"x","company_name":5})",
       R"(invalid type: string "x", expected u16 at line 1 column 17)"},
      {"jobs null", R"({"backup_configs":null})",
       "invalid type: null, expected a sequence at line 1 column 22"},
      {"u16 above range", R"({"scale_port":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 19"},
      {"repeated key", R"({"tax_id":null,"tax_id":null})", "duplicate field `tax_id` at line 1 column 23"},
      {"repeated key with blanks", R"({"tax_id":null, "tax_id" :null})",
       "duplicate field `tax_id` at line 1 column 25"},
      {"columns count bytes", R"({"receipt_footer":"Teşekkür Ederiz","receipt_footer":1})",
       "duplicate field `receipt_footer` at line 1 column 54"},
      {"repeated key inside a job", minimal_with(R"("backup_configs":[{"id":"a","hour":1,"hour":2}])"),
       "duplicate field `hour` at line 1 column " + std::to_string(218 + 43)},
      {"second line", "{\n  \"company_name\": 5\n}",
       "invalid type: integer `5`, expected a string at line 2 column 19"},
      {"trailing letter", kMinimal + "x", "trailing characters at line 1 column 219"},
      {"second object", kMinimal + " {}", "trailing characters at line 1 column 220"},
      {"trailing blanks", kMinimal + "\n   ", "ok"},
      {"last required key missing", without_pos, "missing field `pos_enabled` at line 1 column 198"},
      {"49 elements", arr, "ok"},
      {"49 elements and a trailing comma", arr_open + ",]",
       "trailing comma at line 1 column " + std::to_string(arr_open.size() + 2)},
      {"fifty elements", arr_open + ",0]",
       "trailing characters at line 1 column " + std::to_string(arr_open.size() + 2)},
      {"126 levels of shortcuts", deep_ok, "ok"},
      {"127 levels of shortcuts", deep_bad,
       "recursion limit exceeded at line 1 column " + std::to_string(opener_128)},
      {"deep value under an unknown key", minimal_with(R"("zzz":)" + nested(100000)), "ok"},
      {"broken value under an unknown key", minimal_with(R"("zzz":[1,})"),
       "expected value at line 1 column " + std::to_string(218 + 10)},
      {"unterminated value under an unknown key", minimal_with(R"("zzz":[[1)").substr(0, 218 + 9),
       "EOF while parsing a list at line 1 column " + std::to_string(218 + 9)},
      {"missing colon", R"({"company_name" 5})", "expected `:` at line 1 column 17"},
      {"trailing comma in object", R"({"company_name":"A",})", "trailing comma at line 1 column 21"},
      {"object cut off", R"({"company_name":"A")", "EOF while parsing an object at line 1 column 19"},
      {"string cut off", R"({"company_name":"A)", "EOF while parsing a string at line 1 column 18"},
      {"key not a string", R"({5:1})", "key must be a string at line 1 column 2"},
      {"missing comma", R"({"company_name":"A" "x":1})", "expected `,` or `}` at line 1 column 21"},
      {"bad escape", R"({"company_name":"\q"})", "invalid escape at line 1 column 19"},
      {"leading zero", R"({"default_vat_rate":01})", "invalid number at line 1 column 22"},
      {"missing list comma", R"({"enabled_modules":["a" "b"]})", "expected `,` or `]` at line 1 column 25"},
      {"escaped key names the field", minimal_with(R"("tax_i\u0064":5)"),
       "invalid type: integer `5`, expected a string at line 1 column " + std::to_string(218 + 15)},
  };
  // One exact comparison covers both the message and its position, so a change to either fails the
  // case by name.
  for (const auto& c : cases) EXPECT_EQ(from_text(c.input), c.expected) << c.name;
}

// The stored text and the parsed value give the same record for every valid text.
TEST(SettingsReaders, both_readers_give_the_same_record) {
  // The texts cover the full object, the shortest object, the array form and an object with nested
  // values, escapes, multi-byte letters and an unknown key. The two readers share a result only on
  // texts without repeated keys, because the text reader refuses those and Json::parse does not.
  const std::vector<std::string> texts = {
      AppSettings::built_in_default().to_json(),
      kMinimal,
      default_array(),
      minimal_with(
          R"("smtp_port":"587","scale_port":0,"pos_ip":"","tax_id":"18","shortcuts":)"
          R"({"focus_barcode":"F1","cancel_sale":"F3","x":[1,-2,2.5,null,true,{"b":1,"a":2}]},)"
          R"("backup_configs":[{"id":"a","target":"FTP","frequency":"DAILY","hour":2,"is_active":true,)"
          R"("ftp_pass":"p\"\\\n\u00e7"}],"receipt_footer":"Teşekkür Ederiz","unknown":[{"q":[]}])"),
  };
  for (const auto& t : texts) {
    auto a = AppSettings::from_json(t);
    auto b = AppSettings::from_json_value(Json::parse(t));
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    // Compares whole records, so the free-form shortcuts and each job count as well; the text is
    // printed on a mismatch because it serves as the case's name.
    EXPECT_EQ(*a, *b) << t;
  }
}

// Per key, the stored text takes and refuses exactly what a parsed value does: with a single
// fault, both readers name it with the same text (the stored text adds its position).
TEST(SettingsReaders, both_readers_give_the_same_verdict_on_one_member) {
  // No verdict is written down here, only that the two readers agree; the tables above hold the
  // exact texts. Each entry has at most one fault, because with two the readers may name different
  // ones: one goes by byte order of the keys, the other by order in the text. A key the minimal
  // record already has would not do either, as only the text reader reports the repetition.
  const std::vector<std::string> members = {
      R"("scale_port":-0)",
      R"("scale_port":0)",
      R"("scale_port":65535)",
      R"("scale_port":65536)",
      R"("scale_port":-1)",
      R"("scale_port":1e2)",
      R"("scale_port":5000.0)",
      R"("scale_port":"1")",
      R"("scale_port":true)",
      R"("scale_port":[])",
      R"("scale_port":{})",
      R"("scale_baud_rate":4294967295)",
      R"("scale_baud_rate":4294967296)",
      R"("scale_baud_rate":-9223372036854775808)",
      R"("receipt_printer_baud":18446744073709551615)",
      R"("smtp_port":587)",
      R"("smtp_port":null)",
      R"("tax_id":"\u00e7\ud83d\ude00")",
      R"("tax_id":false)",
      R"("backup_configs":[[]])",
      R"("backup_configs":[1])",
      R"("backup_configs":{})",
      R"("backup_configs":[{"id":"a","target":"L","frequency":"D","hour":1,"is_active":true,"destination_path":null}])",
      R"("shortcuts":[1,{"a":null}])",
      R"("shortcuts":-0.0)",
      R"("company_logo":[null])",
  };
  for (const auto& m : members) {
    const std::string text = minimal_with(m);
    std::string by_text = from_text(text);
    const auto at = by_text.find(" at line ");
    if (at != std::string::npos) by_text.resize(at);
    EXPECT_EQ(from_value(text), by_text) << m;
  }
}

TEST(SettingsWriter, the_built_in_record_has_its_exact_written_form) {
  // The exact text guards the key order, the explicit nulls for unset texts and the 20.0 of a
  // floating-point field. scale_ip and pos_ip are null in this record, so the addresses that the
  // devices get from it come from the mapping and not from here.
  const std::string expected =
      R"({"company_name":"Tarnik","company_logo":null,"tax_id":null,"vat_included":true,"default_vat_rate":20.0,)"
      R"("netgsm_username":null,"netgsm_password":null,"netgsm_header":null,"netgsm_enabled":false,"smtp_host":null,)"
      R"("smtp_port":null,"smtp_username":null,"smtp_password":null,"smtp_from_name":null,"smtp_from_email":null,)"
      R"("smtp_enabled":false,"recovery_token":null,"is_first_run":true,"business_sector":"GENERAL",)"
      R"("enabled_modules":["pos","stock","crm","service","marketplace","ai","organization","reports"],)"
      R"("scale_mode":"SERIAL","scale_com_port":"COM1","scale_baud_rate":9600,"scale_protocol":"GENERIC",)"
      R"("scale_ip":null,"scale_port":5000,"pos_enabled":false,"pos_ip":null,"pos_port":4000,"pos_brand":"GENERIC",)"
      R"("marketplace_trendyol_api":null,"marketplace_trendyol_secret":null,"marketplace_hepsiburada_api":null,)"
      R"("marketplace_hepsiburada_secret":null,"marketplace_n11_api":null,"marketplace_n11_secret":null,)"
      R"("gdrive_refresh_token":null,"backup_configs":[],"receipt_header":"TARNIK","receipt_footer":"Teşekkür Ederiz",)"
      R"("receipt_printer_mode":"USB","receipt_printer_port":"USB001","receipt_printer_baud":9600,)"
      R"("label_printer_mode":"USB","label_printer_port":"USB001","label_printer_baud":9600,)"
      R"("receipt_custom_html":null,"label_custom_html":null,"shortcuts":null})";
  // The size is in bytes, with ş and ü counting two each. It checks the long literal itself, apart
  // from the writer.
  EXPECT_EQ(expected.size(), 1250u);
  EXPECT_EQ(AppSettings::built_in_default().to_json(), expected);
  EXPECT_EQ(AppSettings::built_in_default().to_ojson().size(), 49u);
}

TEST(SettingsWriter, writes_whole_numbers_with_a_fraction_and_map_members_in_byte_order) {
  // The rate is given as the integer 18 and must come out as 18.0, since the field holds a
  // floating-point number. The shortcuts are given out of order and come out as cancel_sale,
  // clear_basket, focus_barcode, while the record's own keys keep their declaration order.
  auto r = AppSettings::from_json_value(minimal_json_with(
      {{"default_vat_rate", 18},
       {"shortcuts", Json::parse(R"({"focus_barcode":"F1","cancel_sale":"F3","clear_basket":"F4"})")},
       {"company_name", "a\"b\\c\n\x01 ç"}}));
  ASSERT_TRUE(r) << r.error();
  const std::string text = r->to_json();
  EXPECT_NE(text.find(R"("default_vat_rate":18.0,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("shortcuts":{"cancel_sale":"F3","clear_basket":"F4","focus_barcode":"F1"}})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("company_name":"a\"b\\c\n\u0001 ç")"), std::string::npos) << text;
}

TEST(SettingsWriter, a_written_record_reads_back_equal_and_writes_the_same_text) {
  AppSettings s = AppSettings::built_in_default();
  // A text of more than a megabyte (1 << 20 is 1048576 letters) must pass the writer and the
  // reader whole, as an embedded logo would.
  s.company_logo = "data:image/png;base64," + std::string(1 << 20, 'A');
  // 0.1 has no exact binary form, so the writer must put out enough digits for the reader to
  // arrive at the same number.
  s.default_vat_rate = 0.1;
  s.smtp_password = "pa\"ss";
  s.scale_baud_rate = 0;
  // Repeated entries are kept, and organization is not added on the way: neither the writer nor
  // the reader applies that rule, otherwise the comparison below would fail.
  s.enabled_modules = {"pos", "pos"};
  s.shortcuts = Json::parse(R"({"b":[1,2.5,"x"],"a":{"z":null}})");
  BackupConfig job;
  job.id = "j1";
  job.target = "GDRIVE";
  job.frequency = "DAILY";
  // The highest u32 value. It would be refused or changed if either side passed it through a
  // signed 32-bit number.
  job.hour = 4294967295u;
  job.cloud_token = "tok";
  job.last_run = "2026-01-02T03:04:05.123+03:00";
  job.is_active = true;
  // The same job twice, with the same id: the reader does not ask for unique ids.
  s.backup_configs = {job, job};
  const std::string text = s.to_json();
  auto back = AppSettings::from_json(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
  // Equal records are not enough on their own; the second text shows that repeated saving does not
  // make the stored form drift.
  EXPECT_EQ(back->to_json(), text);
}

TEST(SettingsRecord, the_organization_rule_appends_only_when_no_entry_matches_exactly) {
  struct Rule {
    std::vector<std::string> in, out;
  };
  // The match is exact, so "Organization" does not count and the lower-case entry is added beside
  // it. When the entry is there already, nothing is appended, and a repetition is left alone. An
  // empty list becomes a list of one. The order of the existing entries is kept, with the new one
  // at the end.
  const std::vector<Rule> rules = {
      {{"pos", "stock"}, {"pos", "stock", "organization"}},
      {{"Organization"}, {"Organization", "organization"}},
      {{"organization", "organization"}, {"organization", "organization"}},
      {{}, {"organization"}},
  };
  for (const auto& r : rules) {
    AppSettings s;
    s.enabled_modules = r.in;
    s.ensure_organization_module();
    EXPECT_EQ(s.enabled_modules, r.out);
  }
}

TEST(SettingsRecord, field_for_key_matches_whole_keys_byte_for_byte) {
  // Numbers start at 1 and follow the declaration order, so shortcuts, the last key, has the
  // number 49. Anyone who indexes the array form with them must subtract one: backup_configs is 38
  // here and a[37] in the array case above.
  EXPECT_EQ(AppSettings::field_for_key("company_name"), 1u);
  EXPECT_EQ(AppSettings::field_for_key("backup_configs"), 38u);
  EXPECT_EQ(AppSettings::field_for_key("shortcuts"), 49u);
  // Another case or a shortened key gives no number at all. The readers' own cases agree: an
  // object with only Company_Name is refused because company_name is missing.
  EXPECT_EQ(AppSettings::field_for_key("Company_Name"), std::nullopt);
  EXPECT_EQ(AppSettings::field_for_key("company_nam"), std::nullopt);
}

}  // namespace
}  // namespace tarnik::test
