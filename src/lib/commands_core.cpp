// Store status.
#include "lib/commands.h"

namespace tarnik::commands {

std::vector<CommandSpec> core() {
  return {
      {"get_db_status", false,
       [](Args& a) -> Result<OJson> {
         auto s = a.state();
         // No query runs: success shows that the lock could be taken, and a failure returns its
         // error.
         TARNIK_TRY(s->db->lock());
         return OJson("Database is connected and ready.");
       }},
  };
}

}  // namespace tarnik::commands
