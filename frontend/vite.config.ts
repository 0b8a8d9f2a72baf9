/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

// The native side reads these exact paths from the build output, so they carry fixed names
// instead of content hashes.
const fixedNames: Record<string, string> = {
  "logo.png": "assets/logo-VjbaUGPN.png",
};
const styleSheetName = "assets/index-MQ60USTv.css"; // the one style sheet (no CSS splitting)

// Where `npm run dev` sends the page's calls: a running tarnik-devhost.
const devhost = process.env.TARNIK_DEVHOST_URL ?? "http://127.0.0.1:1421";

// Under the dev server the page is Vite's, not the dev host's, so the page interface object
// has to be put in front of it here, as the dev host does for the built page.
function pageInterface(): Plugin {
  const file = fileURLToPath(new URL("../src/shell/page_interface.js", import.meta.url));
  return {
    name: "tarnik-page-interface",
    apply: "serve",
    transformIndexHtml() {
      return [{ tag: "script", children: readFileSync(file, "utf8"), injectTo: "head-prepend" }];
    },
  };
}

export default defineConfig({
  plugins: [pageInterface(), react(), tailwindcss()],
  server: {
    port: 1420,
    strictPort: true,
    proxy: {
      // changeOrigin: the dev host accepts only its own loopback Host header.
      "/__ipc": { target: devhost, changeOrigin: true },
      "/__events": { target: devhost, changeOrigin: true },
    },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-DtqoI4nv.js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? "";
          if (name.endsWith(".css")) return styleSheetName;
          return fixedNames[name] ?? "assets/[name]-[hash][extname]";
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // Screen tests wait on real timers and animations; a loaded machine must not fail them.
    testTimeout: 30000,
    // findBy*/waitFor give up after this long (the library's default is 1 s).
    setupFiles: ["./src/test_setup.ts"],
    // For the test that reads the page's styles: its own sheet goes through Tailwind as in the
    // build, and the message library's is read as it comes.
    css: { include: [/src\/index\.css/, /sweetalert2\.css/] },
  },
});
