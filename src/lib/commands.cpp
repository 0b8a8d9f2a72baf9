/*
 * Joins the command lists of the areas into one table, built on the first call and handed out
 * afterwards by reference to the same static vector.
 */
#include "lib/commands.h"

namespace tarnik {

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = [] {
    std::vector<CommandSpec> all;
    for (auto* area : {&commands::core, &commands::users, &commands::settings, &commands::parties,
                       &commands::sales, &commands::background, &commands::devices}) {
      auto list = area();
      all.insert(all.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    }
    return all;
  }();
  return table;
}

}  // namespace tarnik
