import Swal from "sweetalert2";
import { afterEach, describe, expect, it, vi } from "vitest";
import { after_message, ask_confirm, BAR_STEP_MS, in_message, message_shows, set_message_note, show_error, show_success, show_toast } from "./dialogs";
import { wait_until } from "../test_wait";

// The first render loads the dialog and animation libraries, which is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

// jsdom has no media queries; the library asks one for reduced motion.
window.matchMedia ??= ((query: string) =>
  ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList);

// The options each call hands to the library, read from the one place they all go through.
function fired() {
  const fire = vi.spyOn(Swal, "fire");
  return () => fire.mock.calls.map((c) => c[0] as unknown as Record<string, unknown>);
}

afterEach(() => {
  vi.useRealTimers();
  Swal.close();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

const popup = () => Swal.getPopup()!;
const visible = (el: HTMLElement | null) => !!el && el.style.display !== "none";

describe("message dialogs", () => {
  it("show_success with no arguments shows the default title, no text line and Tamam", () => {
    const calls = fired();
    void show_success();
    expect(calls()[0]).toMatchObject({
      icon: "success",
      title: "İşlem Başarılı",
      text: "",
      confirmButtonText: "Tamam",
      customClass: { popup: "!rounded-3xl !shadow-2xl", confirmButton: "!bg-blue-500 !rounded-xl !px-8 !py-3 !font-bold !shadow-lg" },
    });
    expect(Swal.getTitle()!.textContent).toBe("İşlem Başarılı");
    expect(visible(Swal.getHtmlContainer())).toBe(false);
    expect(Swal.getConfirmButton()!.textContent).toBe("Tamam");
  });

  it("show_error defaults to Hata with the red button", () => {
    const calls = fired();
    void show_error(undefined, "Girdiğiniz kurtarma kodu geçersiz.");
    expect(calls()[0]).toMatchObject({
      icon: "error",
      title: "Hata",
      text: "Girdiğiniz kurtarma kodu geçersiz.",
      customClass: { confirmButton: "!bg-red-500 !rounded-xl !px-8 !py-3 !font-bold !shadow-lg" },
    });
    expect(Swal.getHtmlContainer()!.textContent).toBe("Girdiğiniz kurtarma kodu geçersiz.");
  });

  it("ask_confirm puts İptal left of the default confirm text", () => {
    const calls = fired();
    void ask_confirm("Sil", "Emin misiniz?");
    expect(calls()[0]).toMatchObject({
      icon: "warning",
      confirmButtonText: "Evet, Devam Et",
      showCancelButton: true,
      cancelButtonText: "İptal",
      reverseButtons: true,
      customClass: {
        popup: "!rounded-3xl !shadow-2xl",
        confirmButton: "!bg-blue-500 !rounded-xl !px-6 !py-3 !font-bold",
        cancelButton: "!bg-gray-200 !text-gray-700 !rounded-xl !px-6 !py-3 !font-bold",
      },
    });
    const buttons = [...popup().querySelectorAll("button")].filter(visible).map((b) => b.textContent);
    expect(buttons.indexOf("İptal")).toBeLessThan(buttons.indexOf("Evet, Devam Et"));
  });

  it.each([
    ["the confirm button", () => Swal.clickConfirm(), { isConfirmed: true, value: true }],
    ["the cancel button", () => Swal.clickCancel(), { isConfirmed: false, isDismissed: true, dismiss: "cancel" }],
    [
      "Escape",
      () => popup().dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })),
      { isConfirmed: false, dismiss: "esc" },
    ],
    ["another message", () => void show_error("Hata", "x"), { isDismissed: true }],
  ])("ask_confirm closed by %s resolves accordingly", async (_name, close, expected) => {
    const result = ask_confirm("Çıkış Yap", "Devam?", "Evet, Çıkış Yap");
    close();
    expect(await result).toMatchObject(expected);
  });

  it("takes an icon name in the confirm text's place as the icon, and an optional cancel text", () => {
    const calls = fired();
    void ask_confirm("Yazdır", "Hangi çıktı?", "success", { cancelText: "HIZLI TERMAL ÇIKTI" });
    expect(calls()[0]).toMatchObject({ icon: "success", confirmButtonText: "Evet, Devam Et", cancelButtonText: "HIZLI TERMAL ÇIKTI" });
  });

  it("shows the page's line under the text while it is set, in a box opened later too, and never in a toast", async () => {
    const note = () => popup().querySelector("[data-message-note]");
    void show_error("Ürün Bulunamadı", "Bu barkoda ait ürün sistemde kayıtlı değil.");
    expect(note()).toBeNull();
    set_message_note("1 barkod bekliyor; pencere kapanınca eklenecek.");
    set_message_note("2 barkod bekliyor; pencere kapanınca eklenecek.");
    expect(popup().querySelectorAll("[data-message-note]")).toHaveLength(1);
    expect(note()!.textContent).toBe("2 barkod bekliyor; pencere kapanınca eklenecek.");
    // Under the text.
    expect(Swal.getHtmlContainer()!.nextElementSibling).toBe(note());
    void show_error("Terazi Hatası", "Terazi üzerinde ürün bulunamadı. Lütfen ürünü teraziye koyun.");
    // As it opens.
    await wait_until(() => expect(note()?.textContent).toBe("2 barkod bekliyor; pencere kapanınca eklenecek."));
    expect(Swal.getHtmlContainer()!.textContent).toBe("Terazi üzerinde ürün bulunamadı. Lütfen ürünü teraziye koyun.");
    show_toast("success", "Süt sepete eklendi.");
    expect(note()).toBeNull();
    set_message_note(null);
    void show_success();
    expect(note()).toBeNull();
  });

  it("a toast with an icon name shows that icon and the title, with no text line", () => {
    show_toast("success", "Gereksiz sistem kayıtları silindi.");
    expect(popup().classList.contains("swal2-toast")).toBe(true);
    expect(Swal.getTitle()!.textContent).toBe("Gereksiz sistem kayıtları silindi.");
    expect(visible(Swal.getHtmlContainer())).toBe(false);
    expect(popup().querySelector(".swal2-success")).not.toBeNull();
    // Its 3000 ms run from the show; how much is left depends on how long this step took.
    expect(Swal.isTimerRunning()).toBe(true);
    expect(Swal.getTimerLeft()).toBeGreaterThan(0);
    expect(Swal.getTimerLeft()).toBeLessThanOrEqual(3000);
  });

  // A toast given only a message showed an empty notice.
  it.each([
    ["a message alone", ["Satış başarıyla tamamlandı."], "Satış başarıyla tamamlandı.", ""],
    ["a title and a message", ["Yedekleme Başlatıldı", "Veritabanı yedeği alınıyor..."], "Yedekleme Başlatıldı", "Veritabanı yedeği alınıyor..."],
  ])("a toast given %s shows it", (_name, args, title, text) => {
    show_toast(...(args as [string, string?]));
    expect(Swal.getTitle()!.textContent).toBe(title);
    expect(Swal.getHtmlContainer()!.textContent).toBe(text);
    expect(popup().querySelector(".swal2-info")).not.toBeNull();
  });

  it("the toast's timer stands still under the pointer", async () => {
    show_toast("info", "Güncelleme Kontrolü");
    // didOpen runs after the first frame: wait until the toast answers to the pointer.
    await wait_until(() => {
      popup().dispatchEvent(new MouseEvent("mouseenter"));
      expect(Swal.isTimerRunning()).toBe(false);
    });
    popup().dispatchEvent(new MouseEvent("mouseleave"));
    expect(Swal.isTimerRunning()).toBe(true);
  });
});

// Without a GPU the window draws every frame of a motion: nothing a message shows moves
// continuously.
describe("messages drawn still", () => {
  const MOTION = /^swal2-(show|hide|icon-show|icon-hide|toast-show|toast-hide|animate)|^animate-/;
  const moving = (root: Element) =>
    [root, ...root.querySelectorAll("*")].flatMap((el) => [...el.classList].filter((c) => MOTION.test(c)).map((c) => `${el.className}: ${c}`));

  it("moves the toast's bar in steps at most four a second, with no transition, and holds it under the pointer", () => {
    vi.useFakeTimers();
    show_toast("success", "Süt sepete eklendi.");
    const toast = popup();
    const bar = toast.querySelector<HTMLElement>("[data-toast-bar]")!;
    const steps: Array<[number, string]> = [[0, bar.style.width]];
    const watch = (from: number, to: number) => {
      for (let t = from; t < to; t += 5) {
        vi.advanceTimersByTime(5);
        const width = bar.style.width;
        if (steps.at(-1)?.[1] !== width) steps.push([t + 5, width]);
        // Whatever it moves, nothing in the toast is told to move smoothly.
        for (const el of [toast, ...toast.querySelectorAll<HTMLElement>("*")]) {
          expect(el.style.transition, el.className).toBe("");
          expect(el.style.animation, el.className).toBe("");
        }
      }
    };
    watch(0, 1000);
    expect(visible(bar)).toBe(true);
    // Under the pointer for a second: the bar stands where it was.
    toast.dispatchEvent(new MouseEvent("mouseenter"));
    const held = steps.length;
    watch(1000, 2000);
    expect(steps.length).toBe(held);
    toast.dispatchEvent(new MouseEvent("mouseleave"));
    watch(2000, 4100);
    expect(toast.isConnected).toBe(false);
    const widths = steps.map(([, w]) => parseFloat(w));
    expect(widths[0]).toBe(100);
    expect(widths.every((w, i) => i === 0 || w < widths[i - 1])).toBe(true);
    // From full to the last step before the 3000 ms are up, one step a quarter second.
    expect(widths.at(-1)).toBeLessThanOrEqual((BAR_STEP_MS / 3000) * 100 + 1e-9);
    for (let i = 1; i < steps.length; ++i) expect(steps[i][0] - steps[i - 1][0]).toBeGreaterThanOrEqual(BAR_STEP_MS);
    expect(steps.length).toBeGreaterThanOrEqual(3000 / BAR_STEP_MS - 1);
  });

  it.each([
    ["a toast with the success icon", () => show_toast("success", "Kaydedildi"), ".swal2-success"],
    ["a toast with the info icon", () => show_toast("Satış başarıyla tamamlandı."), ".swal2-info"],
    ["a success box", () => void show_success("Kaydedildi", "Tamam"), ".swal2-success"],
    ["an error box", () => void show_error("Ürün Bulunamadı", "Bu barkoda ait ürün sistemde kayıtlı değil."), ".swal2-error"],
    ["a question", () => void ask_confirm("Sil", "Emin misiniz?"), ".swal2-warning"],
  ])("shows %s and takes it away without a motion, its icon still", async (_what, open, icon) => {
    open();
    const shown = popup();
    expect(shown.querySelector(icon)).not.toBeNull();
    // The success icon's turning line is not drawn at all.
    expect(shown.querySelector("[class^=swal2-success-circular-line], .swal2-success-fix")).toBeNull();
    // The show class comes a moment after the popup: wait for the library's own start to pass.
    await wait_until(() => expect(shown.style.opacity).toBe(""));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(moving(shown)).toEqual([]);
    expect(moving(Swal.getContainer()!)).toEqual([]);
    Swal.close();
    // Gone at once, with no closing motion to wait for.
    expect(shown.isConnected).toBe(false);
  });
});

describe("the focus around a message box", () => {
  // A screen: a search field above a list whose rows each have a delete button.
  function page() {
    document.body.innerHTML =
      '<main><input aria-label="Ara"><ul><li><button type="button">Sil 1</button></li><li><button type="button">Sil 2</button></li></ul></main>';
    const [first, second] = Array.from(document.querySelectorAll("li button")) as HTMLButtonElement[];
    return { field: document.querySelector("input")!, first, second };
  }
  const focused = () => document.activeElement;
  // The message's own hand-back and what waits on it run as its promise settles.
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

  it("answers whether a message box shows: a toast does not count, nor a message once closed", async () => {
    expect(message_shows()).toBe(false);
    show_toast("success", "Kaydedildi");
    expect(message_shows()).toBe(false);
    const closed = show_error("Hata", "Bir sorun oluştu.");
    expect(message_shows()).toBe(true);
    expect(in_message(Swal.getConfirmButton())).toBe(true);
    Swal.clickConfirm();
    expect(message_shows()).toBe(false);
    await closed;
  });

  it("runs a waiting function at once when none shows, else once, after the last of the messages shown", async () => {
    const fn = vi.fn();
    after_message(fn);
    expect(fn).toHaveBeenCalledOnce();
    fn.mockClear();
    const first = show_error("Hata", "a");
    after_message(fn);
    after_message(fn);
    // Another message takes the first one's place: still shown.
    const second = show_success("Tamam", "b");
    await first;
    await settled();
    expect(fn).not.toHaveBeenCalled();
    Swal.clickConfirm();
    await second;
    expect(fn).toHaveBeenCalledOnce();
  });

  it("takes the focus, and gives it back as it closes to the element that had it", async () => {
    const { field } = page();
    field.focus();
    const closed = show_error("Ürün Bulunamadı", "Bu barkoda ait ürün sistemde kayıtlı değil.");
    // The test DOM lays nothing out: the library focuses its popup in place of the button.
    expect(in_message(focused())).toBe(true);
    Swal.clickConfirm();
    await closed;
    expect(focused()).toBe(field);
  });

  it.each([
    ["the next row's control when the row went while it showed", false, "Sil 2"],
    ["the screen's first control when the list went empty", true, "Ara"],
  ])("whose element is gone gives the focus to %s", async (_what, emptied, expected) => {
    const { first, second } = page();
    first.focus();
    const closed = show_success("Başarılı", "Kategori silindi.");
    first.parentElement!.remove();
    if (emptied) second.parentElement!.remove();
    Swal.clickConfirm();
    await closed;
    expect((focused() as HTMLElement).getAttribute("aria-label") ?? focused()?.textContent).toBe(expected);
  });

  it("follows the element it gave the focus back to: when its row goes afterwards, the focus goes to the list", async () => {
    const { first, second } = page();
    first.focus();
    const answer = ask_confirm("Sil", "Emin misiniz?", "Evet, Sil");
    Swal.clickConfirm();
    await answer;
    expect(focused()).toBe(first);
    // The deletion's reload takes the row away.
    first.parentElement!.remove();
    await settled();
    expect(focused()).toBe(second);
    // Once the focus moved on, a later removal changes nothing.
    second.focus();
    document.querySelector("input")!.focus();
    second.parentElement!.remove();
    await settled();
    expect(focused()).toBe(document.querySelector("input"));
  });
});
