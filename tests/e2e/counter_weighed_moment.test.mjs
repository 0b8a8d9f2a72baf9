// A weighed line takes the reading that stood when its key was pressed, in Chromium against a
// fresh dev host: an Enter (or a tile's press) stamped before the page got to it, the scale
// having changed in between, keeps the earlier weight. The browser stamps a key as it takes it,
// so a busy page that gets to the key late still knows when it was pressed.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { counterView, emptyBasket as emptyBasketOf, PEYNIR, SCANNER_PRODUCTS, useCounter } from "./counter.mjs";
import { waitUntil } from "./devhost.mjs";

let page;
let putOnScale;
let cdp;

useCounter({ products: SCANNER_PRODUCTS }, async (counter) => {
  ({ page, putOnScale } = counter);
  cdp = await page.context().newCDPSession(page);
});

const { fieldHasFocus, shownLines } = counterView(() => page);
// The browser's clock for an input event's stamp: seconds since the epoch.
const stampNow = () => Date.now() / 1000;

// An Enter that the browser dates `pressed` (stampNow's clock), however late the page gets to it.
async function enterStampedAt(pressed) {
  await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: "\r", timestamp: pressed });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, timestamp: pressed });
}

// An emptied basket, the barcode field focused.
async function emptyBasket() {
  await emptyBasketOf(page);
  await waitUntil(fieldHasFocus);
}

describe("a weighed line's moment", () => {
  test("an Enter stamped before the scale changed takes the weight that stood then, each of three times", async () => {
    for (const [before, afterward] of [
      [0.972, 0.576],
      [0.377, 0.369],
      [1.25, 0.5],
    ]) {
      await emptyBasket();
      await putOnScale(before);
      await page.keyboard.type(PEYNIR, { delay: 7 });
      const pressed = stampNow();
      // The scale changes after the Enter was pressed and before the page gets to it.
      await putOnScale(afterward);
      await enterStampedAt(pressed);
      await page.getByTestId("basket-line").waitFor();
      assert.deepEqual(await shownLines(), [["Beyaz Peynir", before.toFixed(3)]]);
    }
  });

  // Readings were dated by when the page got to them: one the scale took just before an Enter,
  // which a busy page got to after it, lost to the weight before it.
  test("an Enter pressed after the scale read a weight takes it, though the page got to the reading later", async () => {
    await emptyBasket();
    await putOnScale(0.972);
    await page.keyboard.type(PEYNIR, { delay: 7 });
    // Read 200 ms before the Enter; the page gets to the reading after the Enter.
    const readAt = Date.now() - 200;
    const pressed = stampNow();
    await putOnScale(0.576, { readAtMs: readAt });
    await enterStampedAt(pressed);
    await page.getByTestId("basket-line").waitFor();
    assert.deepEqual(await shownLines(), [["Beyaz Peynir", "0.576"]]);
  });

  test("a tile pressed before the scale changed takes the weight that stood then", async () => {
    await emptyBasket();
    await putOnScale(0.972);
    const tile = page.getByTestId("product-tile").filter({ hasText: "Beyaz Peynir" });
    const box = await tile.boundingBox();
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await cdp.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
    // Pressed and let go (the click's moment) before the scale changes.
    const pressed = stampNow();
    await putOnScale(0.576);
    await cdp.send("Input.dispatchMouseEvent", { type: "mousePressed", x, y, button: "left", clickCount: 1, timestamp: pressed - 0.01 });
    await cdp.send("Input.dispatchMouseEvent", { type: "mouseReleased", x, y, button: "left", clickCount: 1, timestamp: pressed });
    await page.getByTestId("basket-line").waitFor();
    assert.deepEqual(await shownLines(), [["Beyaz Peynir", "0.972"]]);
  });
});
