// The front end's guard: typescript-eslint's recommended checks, and the folder rule: each screen
// folder stands on the shared folder (common/) and the shell alone, never on another screen's
// folder, and neither of those two reaches up into a screen or into the page's entry. A piece
// two areas need moves into common/. The hooks follow React's rules of hooks, and every value an
// effect, memo or callback reads is in its dependency list (or the line says why it is not).
import { readdirSync } from "node:fs";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

const SHARED = ["common", "shell"];
// The entry modules at the top of src/: only they may gather the screens.
const ENTRIES = ["main", "module_screens"];
const folders = readdirSync(new URL("./src", import.meta.url), { withFileTypes: true })
  .filter((e) => e.isDirectory() && e.name !== "assets")
  .map((e) => e.name);
const features = folders.filter((f) => !SHARED.includes(f));

function restricted(own) {
  const banned = [...features.filter((f) => f !== own), ...ENTRIES];
  return {
    "no-restricted-imports": [
      "error",
      {
        patterns: [
          {
            regex: `^\\.\\./(${banned.join("|")})(/|$)`,
            message: SHARED.includes(own)
              ? "common/ and shell/ must not depend on a screen folder or the page's entry."
              : "A screen folder imports only common/, shell/ and its own files; move what two areas share into common/.",
          },
        ],
      },
    ],
  };
}

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    linterOptions: { reportUnusedDisableDirectives: "error" },
  },
  // eslint-plugin-react-hooks 7 in flat form: the plugin object and its two hook rules by name
  // (its configs.flat.recommended would add the React Compiler's checks as well). A hook is found
  // by its name, useX, so our hooks are named so too.
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: { "react-hooks/rules-of-hooks": "error", "react-hooks/exhaustive-deps": "error" },
  },
  ...folders.map((own) => ({ files: [`src/${own}/**/*.{ts,tsx}`], rules: restricted(own) })),
);
