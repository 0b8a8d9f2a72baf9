// The built-in configuration of the application. Everything here is a constant of the build:
// no file, environment variable or argument changes the context, so every start builds the same.
#include "app_context/app_context.h"

#include "app_context/assets.h"
#include "app_context/context_parts.h"
#include "app_context/permissions.h"
#include "app_context/window_icon.h"

namespace tarnik::app_context {

shell::UpdaterConfig updater_config(std::string_view host, std::string_view pubkey) {
  shell::UpdaterConfig u;
  // No host (development and CI builds): the updater answers "no update".
  if (!host.empty()) u.endpoints.push_back("https://" + std::string(host) + "/tarnik/update.json");
  u.pubkey = std::string(pubkey);
  return u;
}

shell::Context build_context(FrontEndAssets assets) {
  shell::Context ctx;
  ctx.config.product_name = "Tarnik";
  ctx.config.version = TARNIK_VERSION;
  ctx.config.identifier = "com.tarnik.quorvex";

  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Tarnik";
  main.width = 1280;
  main.height = 720;
  main.maximized = true;
  main.resizable = true;
  main.decorations = true;
  main.center = false;
  main.visible = true;
  main.focus = true;
  ctx.config.windows.push_back(std::move(main));
  ctx.config.updater = updater_config(TARNIK_UPDATE_HOST, TARNIK_UPDATE_PUBKEY);

  ctx.package = {"Tarnik", TARNIK_VERSION, "Quorvex", "Tarnik Enterprise", "tarnik"};
  ctx.app_icon = std::nullopt;
  ctx.default_window_icon = default_window_icon();

  PermissionCatalogue catalogue = permission_catalogue();
  CommandAccessTable table = resolve(catalogue, main_window_grants(), "main");
  ctx.acl = make_access_control(std::move(catalogue), std::move(table));
  ctx.assets = make_asset_provider(assets);
  return ctx;
}

}  // namespace tarnik::app_context
