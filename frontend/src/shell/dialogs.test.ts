import Swal from "sweetalert2";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ask_confirm, show_error, show_success, show_toast } from "./dialogs";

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

  it("a toast with an icon name shows that icon and the title, with no text line", () => {
    show_toast("success", "Gereksiz sistem kayıtları silindi.");
    expect(popup().classList.contains("swal2-toast")).toBe(true);
    expect(Swal.getTitle()!.textContent).toBe("Gereksiz sistem kayıtları silindi.");
    expect(visible(Swal.getHtmlContainer())).toBe(false);
    expect(popup().querySelector(".swal2-success")).not.toBeNull();
    expect(Swal.getTimerLeft()).toBeGreaterThan(2000);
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
    await vi.waitFor(() => {
      popup().dispatchEvent(new MouseEvent("mouseenter"));
      expect(Swal.isTimerRunning()).toBe(false);
    });
    popup().dispatchEvent(new MouseEvent("mouseleave"));
    expect(Swal.isTimerRunning()).toBe(true);
  });
});
