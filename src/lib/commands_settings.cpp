// Settings: reading and replacing the settings record, and the scale's port name.
//
// save_app_settings holds the Database mutex from before it reads its argument until both
// device services hold their new configurations, so reading, storing and reconfiguring are one
// step for every other holder. Lock order: Database, then scale, then terminal.
#include "app_settings/app_settings.h"
#include "lib/commands.h"

namespace tarnik::commands {

std::vector<CommandSpec> settings() {
  return {
      {"get_app_settings", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         // The recovery key resets the administrator's password: only an administrator (or the
         // first-run wizard, before anyone signed in) reads it; anyone else gets "".
         TARNIK_TRY_ASSIGN(const AppSettings read, with_db(*s, [&](db::Database& d) -> Result<AppSettings> {
                             auto record = d.get_app_settings();
                             if (record && !s->session.require_admin(d)) record->recovery_token = "";
                             return record;
                           }));
         return read.to_ojson();
       }},
      {"save_app_settings", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         const Json& value = a.value("settings");
         TARNIK_TRY_ASSIGN(auto g, s->db->lock());  // on a failure the argument stays unread
         auto record = AppSettings::from_json_value(value);
         if (!record) return err("Veri Format Hatası: " + record.error());
         // The recovery key resets the administrator's password: only an administrator (or the
         // first-run wizard, before anyone signed in) may change it. Anyone else reads it as "",
         // and a page may still hold such a copy after an administrator signed in: "" keeps it.
         auto stored = g->get_app_settings();
         const std::optional<std::string> stored_key = stored ? stored->recovery_token : std::nullopt;
         if (record->recovery_token == std::optional<std::string>("")) record->recovery_token = stored_key;
         if (record->recovery_token != stored_key) TARNIK_TRY(s->session.require_admin(*g));
         TARNIK_TRY(g->save_app_settings(*record));
         s->scale.update_config(hardware::scale_config_from_settings(*record));
         s->pos.update_config(hardware::pos_config_from_settings(*record));
         return OJson(nullptr);
       }},
      {"set_hardware_port", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         auto port = a.text("port");
         TARNIK_TRY(s->scale.set_com_port(std::move(port)));
         return OJson(nullptr);
       }},
  };
}

}  // namespace tarnik::commands
