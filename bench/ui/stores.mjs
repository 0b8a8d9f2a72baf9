// The stores of the browser and window benchmarks: made once by sales_bench's generator (N
// products, 2N sales unless told otherwise) and kept between runs, plus the dev host and window
// set-up they share.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandCaller, finishFirstRun, startDevhost } from "../../tests/e2e/devhost.mjs";

export const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const build = process.env.TARNIK_BENCH_BUILD ?? join(repo, "build", "bench");
export const storesDir = process.env.TARNIK_UI_BENCH_STORES ?? join(build, "ui-bench-stores");
export const PASSWORD = "bench1234";

// Path of the tarnik.db of N products and S sales; generated when missing (about 15 s at
// 100,000 products and 200,000 sales, about 3 min at 1,000,000 sales).
export function storeFile(products, sales = 2 * products) {
  const file = join(storesDir, `template-${products}-${sales}`, "tarnik.db");
  if (!existsSync(file)) {
    execFileSync(join(build, "bench", "sales_bench"), [], {
      env: {
        ...process.env,
        TARNIK_BENCH_TEMPLATE_ONLY: "1",
        TARNIK_BENCH_DIR: storesDir,
        TARNIK_BENCH_PRODUCTS: String(products),
        TARNIK_BENCH_SALES: String(sales),
      },
      stdio: ["ignore", "ignore", "inherit"],
    });
  }
  return file;
}

// A dev host on a copy of the store, the first run done, every device on loopback (the
// terminal is switched on and answers in its simulation mode there, so a payment never waits on
// a printer), the finance screen on and the administrator's password known.
export async function storeHost(products, sales) {
  process.env.TARNIK_DEVHOST ??= join(build, "tarnik-devhost");
  const host = await startDevhost([], { store: storeFile(products, sales) });
  const call = commandCaller(host);
  await finishFirstRun(call, {
    modules: ["finance"],
    settings: {
      pos_enabled: true,
      pos_ip: "127.0.0.1",
      scale_ip: "127.0.0.1",
      receipt_printer_port: "127.0.0.1",
      label_printer_port: "127.0.0.1",
    },
  });
  const admin = (await call("get_users")).find((u) => u.id === "admin");
  await call("save_user", { u: admin, password: PASSWORD });
  return { host, call, admin };
}

export const barcode = (i) => `869${String(i).padStart(10, "0")}`;

export function median(xs) {
  return percentile(xs, 50);
}
export function percentile(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
}
export const ms = (v) => (v === undefined ? "-" : v >= 1000 ? `${(v / 1000).toFixed(2)} s` : `${Math.round(v)} ms`);
export const mb = (bytes) => (bytes === undefined ? "-" : `${Math.round(bytes / 1048576)} MB`);
