// The calendar screen in Chromium (Istanbul time) against a fresh dev host: the month grid and
// the day list, an event added through the form and deleted, month navigation, the form's
// refusals and the month's summary.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { acknowledge, openScreen } from "./devhost.mjs";

const MONTHS = ["Ocak", "Şubat", "Mart", "Nisan", "Mayıs", "Haziran", "Temmuz", "Ağustos", "Eylül", "Ekim", "Kasım", "Aralık"];
const two = (n) => String(n).padStart(2, "0");

// Today as the page took it when the screen opened, and the months beside it (months 1-based):
// read from what the page shows, so a midnight between the test's clock and the page's cannot
// part them.
let ty, tm, td, ny, nm, py, pm;
async function readPageToday() {
  const [name, year] = (await page.getByTestId("month-title").textContent()).split(" ");
  [ty, tm] = [Number(year), MONTHS.indexOf(name) + 1];
  td = Number((await page.locator('[data-testid="day-cell"][aria-pressed="true"]').getAttribute("aria-label")).split(" ")[0]);
  assert.ok(tm >= 1 && td >= 1, `the page shows ${name} ${year}, day ${td}`);
  [ny, nm] = tm === 12 ? [ty + 1, 1] : [ty, tm + 1];
  [py, pm] = tm === 1 ? [ty - 1, 12] : [ty, tm - 1];
}
const title = (y, m) => `${MONTHS[m - 1]} ${y}`;
const cell = (day, m) => page.getByRole("button", { name: `${day} ${MONTHS[m - 1]}`, exact: true });

let screen;
let page;
let call;
let admin;

const events = () => call("get_calendar_events", { userId: admin.id });

before(async () => {
  screen = await openScreen({
    button: "Ajanda",
    exact: true,
    screen: "calendar-screen",
    settings: { pos_ip: "" },
    modules: ["calendar"],
    browser: { timezoneId: "Europe/Istanbul" },
  });
  ({ page, call, user: admin } = screen);
  // Three events on the 10th of the page's next month, local 09:00 to 11:00, read by the screen
  // as it opens again. Should the page's month change meanwhile, they move to its next month.
  let seeded = null;
  for (;;) {
    await readPageToday();
    if (seeded === `${ny}-${nm}`) break;
    for (const ev of await events()) await call("delete_calendar_event", { id: ev.id });
    for (const [h, name] of [[6, "Banka"], [7, "Kargo"], [8, "Vergi"]]) {
      const start = `${ny}-${two(nm)}-10T${two(h)}:00:00.000Z`;
      await call("save_calendar_event", { ev: { id: "", user_id: admin.id, title: name, description: null, start_time: start, end_time: start, kind: "DEADLINE" } });
    }
    seeded = `${ny}-${nm}`;
    await page.getByRole("button", { name: "Genel Bakış", exact: true }).click();
    await page.getByTestId("calendar-screen").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Ajanda", exact: true }).click();
    // The summary shows once the screen has its events.
    await page.getByTestId("month-summary").waitFor();
  }
});

after(() => screen?.close());

describe("the calendar screen", () => {
  test("opens on today's month with today's empty agenda and a summary of this month only", async () => {
    assert.equal(await page.getByTestId("month-title").textContent(), title(ty, tm));
    await page.getByText("Bu gün için etkinlik bulunmuyor.").waitFor();
    assert.equal((await page.getByTestId("day-heading").textContent()).trim(), "Bugünün Ajandası");
    assert.equal(await page.getByTestId("day-count").textContent(), "0 Etkinlik");
    assert.equal(await page.getByTestId("month-summary").textContent(), "Bu ay toplamda 0 etkinlik planlandı.");
    const first = new Date(Date.UTC(ty, tm - 1, 1)).getUTCDay();
    assert.equal(await page.getByTestId("empty-cell").count(), (first + 6) % 7);
    assert.equal(await page.getByTestId("day-cell").count(), new Date(Date.UTC(ty, tm, 0)).getUTCDate());
    assert.equal(await cell(td, tm).getAttribute("aria-pressed"), "true");
  });

  test("the form opens at the current minute and refuses a blank title and an end not after the start", async () => {
    const opened = Date.now();
    await page.getByRole("button", { name: "ETKİNLİK EKLE", exact: true }).click();
    const form = page.getByRole("dialog", { name: "Yeni Etkinlik Ekle" });
    const start = await form.getByLabel("Başlangıç").inputValue();
    const end = await form.getByLabel("Bitiş").inputValue();
    // The fields hold Istanbul time (UTC+3) to the minute.
    const startMs = Date.parse(start + ":00.000+03:00");
    assert.ok(Math.abs(startMs - opened) < 120_000, `${start} is not now`);
    assert.equal(Date.parse(end + ":00.000+03:00") - startMs, 3_600_000);

    await form.getByLabel("Başlık").fill("   ");
    await form.getByRole("button", { name: "ETKİNLİĞİ EKLE" }).click();
    await acknowledge(page, "Başlık boş bırakılamaz.");
    await form.getByLabel("Başlık").fill("Tedarikçi görüşmesi");
    await form.getByLabel("Bitiş").fill(start);
    await form.getByRole("button", { name: "ETKİNLİĞİ EKLE" }).click();
    await acknowledge(page, "Bitiş zamanı başlangıçtan sonra olmalıdır.");
    assert.equal((await events()).length, 3);
    await form.getByRole("button", { name: "VAZGEÇ" }).click();
    await form.waitFor({ state: "detached" });
  });

  test("an event at local 00:30 on the 15th is stored on the 14th in UTC and shown on the 15th", async () => {
    await page.getByRole("button", { name: "ETKİNLİK EKLE", exact: true }).click();
    const form = page.getByRole("dialog", { name: "Yeni Etkinlik Ekle" });
    await form.getByLabel("Başlık").fill("Müşteri ziyareti");
    await form.getByRole("button", { name: "Servis" }).click();
    await form.getByLabel("Açıklama (isteğe bağlı)").fill("Kombi bakımı");
    await form.getByLabel("Başlangıç").fill(`${ty}-${two(tm)}-15T00:30`);
    await form.getByLabel("Bitiş").fill(`${ty}-${two(tm)}-15T01:30`);
    await form.getByRole("button", { name: "ETKİNLİĞİ EKLE" }).click();
    await acknowledge(page, "Etkinlik takvime eklendi.");

    const added = (await events()).find((e) => e.title === "Müşteri ziyareti");
    const utc = new Date(Date.UTC(ty, tm - 1, 15, 0, 30) - 3 * 3_600_000).toISOString();
    assert.equal(added.start_time, utc);
    assert.equal(added.kind, "SERVICE");
    assert.equal(added.description, "Kombi bakımı");
    await cell(15, tm).getByTestId("event-bar").first().waitFor();
    assert.equal(await cell(15, tm).getByTestId("event-bar").getAttribute("title"), "Müşteri ziyareti");
    assert.equal(await cell(14, tm).getByTestId("event-bar").count(), 0);

    await cell(15, tm).click();
    const heading = td === 15 ? "Bugünün Ajandası" : `15 ${MONTHS[tm - 1]}`;
    assert.equal((await page.getByTestId("day-heading").textContent()).trim(), heading);
    assert.equal(await page.getByTestId("day-count").textContent(), "1 Etkinlik");
    const item = page.getByTestId("day-event");
    await item.getByText("Müşteri ziyareti").waitFor();
    await item.getByText("Kombi bakımı").waitFor();
    await item.getByText("Servis", { exact: true }).waitFor();
    await item.getByText("00:30 – 01:30").waitFor();
    assert.equal(await page.getByTestId("month-summary").textContent(), "Bu ay toplamda 1 etkinlik planlandı.");
  });

  test("moving between months keeps the chosen day and shows two bars and +1 for three events", async () => {
    await page.getByRole("button", { name: "Sonraki ay" }).click();
    assert.equal(await page.getByTestId("month-title").textContent(), title(ny, nm));
    assert.equal((await page.getByTestId("day-heading").textContent()).trim(), `15 ${MONTHS[nm - 1]}`);
    await page.getByText("Bu gün için etkinlik bulunmuyor.").waitFor();
    assert.equal(await cell(10, nm).getByTestId("event-bar").count(), 2);
    await cell(10, nm).getByText("+1").waitFor();
    assert.equal(await page.getByTestId("month-summary").textContent(), "Bu ay toplamda 3 etkinlik planlandı.");

    await cell(10, nm).click();
    assert.equal(await page.getByTestId("day-count").textContent(), "3 Etkinlik");
    assert.deepEqual(await page.getByTestId("day-event").locator(".font-black.truncate").allTextContents(), ["Banka", "Kargo", "Vergi"]);
    await page.getByTestId("day-event").first().getByText("Son Tarih").waitFor();
    await page.getByTestId("day-event").first().getByText("09:00", { exact: true }).waitFor();

    await page.getByRole("button", { name: "Önceki ay" }).click();
    await page.getByRole("button", { name: "Önceki ay" }).click();
    assert.equal(await page.getByTestId("month-title").textContent(), title(py, pm));
    await page.getByRole("button", { name: "Sonraki ay" }).click();
    assert.equal(await page.getByTestId("month-title").textContent(), title(ty, tm));
  });

  test("deletes an event after the question and reloads the day", async () => {
    await cell(15, tm).click();
    await page.getByTestId("day-event").getByRole("button", { name: "Sil" }).click();
    await page.getByText("Bu etkinlik silinecek. Emin misiniz?").waitFor();
    await page.getByRole("button", { name: "Evet, Sil" }).click();
    await page.getByText("Bu gün için etkinlik bulunmuyor.").waitFor();
    assert.equal(await cell(15, tm).getByTestId("event-bar").count(), 0);
    assert.equal(await page.getByTestId("month-summary").textContent(), "Bu ay toplamda 0 etkinlik planlandı.");
    assert.deepEqual((await events()).map((e) => e.title).sort(), ["Banka", "Kargo", "Vergi"]);
  });
});
