// The counter screen's end-to-end set-up, shared by its test files: a dev host of its own with
// the first run finished, products seeded, and the counter open in Chromium as the seeded
// administrator.
import { openScreen, productRecord, silentScale } from "./devhost.mjs";

// `settings` and `modules` go to the first run; each of `products` is laid over productRecord();
// `seed(call)` records whatever else the counter should find when it opens. Answers the page, the
// command caller and close(), which stops all it started.
export async function openCounter({ settings = {}, modules = [], products = [], seed } = {}) {
  // A scale on loopback that stays connected and silent: the built-in address would fail every
  // few seconds, and each failure's "scale-status" would drop the weight a test emits.
  const scalePeer = await silentScale();
  let counter;
  try {
    counter = await openScreen({
      button: "Hızlı Satış (POS)",
      screen: "pos-screen",
      modules,
      settings: { ...settings, scale_mode: "ETHERNET", scale_ip: "127.0.0.1", scale_port: scalePeer.port },
      seed: async (call) => {
        for (const p of products) await call("save_product", { product: productRecord(p) });
        await seed?.(call);
      },
    });
    await counter.page.getByTestId("product-tile").first().waitFor();
  } catch (err) {
    await counter?.close();
    await scalePeer.close();
    throw err;
  }
  return {
    ...counter,
    async close() {
      await counter.close();
      await scalePeer.close();
    },
  };
}
