import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useLayoutEffect, useRef, useState } from "react";
import Swal from "sweetalert2";
import { afterEach, describe, expect, it, vi } from "vitest";
import { show_error, show_success } from "../shell/dialogs";
import Modal from "./Modal";
import { register_page_question, usePageQuestion } from "./use_modal_dialog";

// jsdom has no media queries; the message library asks one for reduced motion.
window.matchMedia ??= ((query: string) =>
  ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList);

// A screen with two dialogs, the second opened from inside the first, as the counter's customer
// chooser opens over its payment panel.
function Screen({ closable = true, fallback }: { closable?: boolean; fallback?: () => void }) {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  const [opener, setOpener] = useState(true);
  return (
    <main>
      <button type="button">İlk Düğme</button>
      {opener && (
        <button type="button" onClick={() => setOuter(true)}>
          Aç
        </button>
      )}
      <button type="button" onClick={() => setOpener(false)}>
        Açanı Kaldır
      </button>
      <Modal open={outer} title="Dış" onClose={() => setOuter(false)} closable={closable} fallbackFocus={fallback}>
        <button type="button" onClick={() => setInner(true)}>
          İç Pencere
        </button>
        <input aria-label="Ad" />
        <button type="button" data-dialog-no-autofocus>
          Bitir
        </button>
      </Modal>
      <Modal open={inner} title="İç" onClose={() => setInner(false)}>
        <button type="button">Seç</button>
        <button type="button" data-dialog-no-autofocus>
          Bitir
        </button>
      </Modal>
    </main>
  );
}

const focused = () => document.activeElement;
// A key goes to the focused element and bubbles up from there.
const press = (key: string, shiftKey = false) => fireEvent.keyDown(focused() ?? document.body, { key, shiftKey });
// The focus return waits for the commit that closes a dialog to end.
const settle = () => act(() => Promise.resolve());

function open(name = "Aç") {
  const button = screen.getByRole("button", { name });
  button.focus();
  fireEvent.click(button);
  return button;
}

afterEach(() => {
  Swal.close();
  cleanup();
  document.querySelectorAll("[data-question]").forEach((e) => e.remove());
});

// A form that tells of its save in a message box as it closes, as the screens' forms do.
function SavingScreen() {
  const [open, setOpen] = useState(false);
  return (
    <main>
      <button type="button" onClick={() => setOpen(true)}>
        Aç
      </button>
      <Modal open={open} title="Form" onClose={() => setOpen(false)}>
        <input aria-label="Ad" />
        <button
          type="button"
          onClick={() => {
            void show_success("Kaydedildi", "Kayıt başarıyla oluşturuldu.");
            setOpen(false);
          }}
        >
          Kaydet
        </button>
      </Modal>
    </main>
  );
}

// A question over the whole page, as the counter's payment questions are.
function Question() {
  usePageQuestion();
  return (
    <div role="alertdialog" aria-modal="true" aria-label="Soru">
      <button type="button" autoFocus>
        İptal
      </button>
    </div>
  );
}

// Whether the question shows is answered from the screen's state before it renders, as the
// counter answers it from its store.
function PanelScreen() {
  const [asking, setAsking] = useState(false);
  const asked = useRef(false);
  useLayoutEffect(() => register_page_question(() => asked.current), []);
  const ask = (on: boolean) => {
    asked.current = on;
    setAsking(on);
  };
  return (
    <main>
      <button type="button">Aç</button>
      <Modal open title="Panel" onClose={() => undefined}>
        <button type="button" onClick={() => ask(true)}>
          Sor
        </button>
        <button type="button" data-dialog-no-autofocus>
          Bitir
        </button>
      </Modal>
      {asking && (
        <div onClick={() => ask(false)}>
          <Question />
        </div>
      )}
    </main>
  );
}

describe("a modal dialog", () => {
  it("is named by its title, starts on its first field, and gives the focus back on Escape", async () => {
    render(<Screen />);
    const opener = open();
    const dialog = screen.getByRole("dialog", { name: "Dış" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(focused()).toBe(screen.getByLabelText("Ad"));
    press("Escape");
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe(opener);
  });

  it("wraps Tab and Shift+Tab at its ends and pulls a focus that left back in", () => {
    render(<Screen />);
    open();
    const dialog = screen.getByRole("dialog", { name: "Dış" });
    const [close, , , last] = Array.from(dialog.querySelectorAll("button, input")) as HTMLElement[];
    last.focus();
    press("Tab");
    expect(focused()).toBe(close);
    press("Tab", true);
    expect(focused()).toBe(last);
    screen.getByRole("button", { name: "İlk Düğme" }).focus();
    expect(dialog.contains(focused())).toBe(true);
  });

  it("closes only the one on top, and Escape reaches nothing behind it", async () => {
    const behind = vi.fn();
    window.addEventListener("keydown", behind);
    render(<Screen />);
    open();
    const inner = open("İç Pencere");
    // No field: the first control of its content, not the close button of its header.
    expect(focused()).toBe(screen.getByRole("button", { name: "Seç" }));
    press("Escape");
    await settle();
    expect(screen.queryByRole("dialog", { name: "İç" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Dış" })).toBeTruthy();
    expect(focused()).toBe(inner);
    press("Escape");
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(behind).not.toHaveBeenCalled();
    window.removeEventListener("keydown", behind);
  });

  it("ignores Escape while it may not be closed", () => {
    const behind = vi.fn();
    window.addEventListener("keydown", behind);
    render(<Screen closable={false} />);
    open();
    press("Escape");
    expect(screen.getByRole("dialog", { name: "Dış" })).toBeTruthy();
    expect(behind).not.toHaveBeenCalled();
    window.removeEventListener("keydown", behind);
  });

  it.each([
    ["its fallback", true],
    ["the screen's first control", false],
  ])("gives the focus to %s when its opener is gone", async (_what, withFallback) => {
    const fallback = vi.fn();
    render(<Screen fallback={withFallback ? fallback : undefined} />);
    open();
    // The opener goes while the dialog shows, as a list row's button does on a reload.
    act(() => screen.getByRole("button", { name: "Açanı Kaldır", hidden: true }).click());
    press("Escape");
    await settle();
    if (withFallback) expect(fallback).toHaveBeenCalledOnce();
    else expect(focused()).toBe(screen.getByRole("button", { name: "İlk Düğme" }));
  });

  it("takes neither the focus nor the keys while a payment question shows", async () => {
    const question = document.createElement("div");
    question.dataset.question = "";
    question.setAttribute("role", "alertdialog");
    question.setAttribute("aria-modal", "true");
    question.innerHTML = '<button type="button">İptal</button>';
    document.body.append(question);
    const stop = register_page_question(() => true);
    try {
      const answer = question.querySelector("button")!;
      render(<Screen />);
      const opener = open();
      expect(focused()).toBe(opener);
      answer.focus();
      expect(focused()).toBe(answer);
      for (const key of ["Escape", "Tab", "Enter"]) press(key);
      expect(screen.getByRole("dialog", { name: "Dış", hidden: true })).toBeTruthy();
      expect(focused()).toBe(answer);
    } finally {
      stop();
    }
  });

  it("closed under a message box, gives the focus back to its opener once the message has closed", async () => {
    render(<SavingScreen />);
    const opener = open();
    fireEvent.click(screen.getByRole("button", { name: "Kaydet" }));
    await settle();
    expect(screen.queryByRole("dialog", { name: "Form", hidden: true })).toBeNull();
    expect(Swal.getPopup()?.contains(focused())).toBe(true);
    await act(async () => Swal.clickConfirm());
    expect(focused()).toBe(opener);
  });

  it.each([
    ["closes", false],
    ["gives way to a message box that then closes", true],
  ])("takes the focus back as on its opening when a question over it %s", async (_what, withMessage) => {
    render(<PanelScreen />);
    const ask = screen.getByRole("button", { name: "Sor" });
    expect(focused()).toBe(ask);
    fireEvent.click(ask);
    const answer = screen.getByRole("button", { name: "İptal" });
    expect(focused()).toBe(answer);
    if (withMessage) void show_error("Ödeme Hatası", "Kaydedilemedi.");
    fireEvent.click(answer);
    await settle();
    expect(screen.queryByRole("alertdialog", { hidden: true })).toBeNull();
    if (withMessage) {
      expect(focused()).not.toBe(ask);
      await act(async () => Swal.clickConfirm());
    }
    // Never on what is marked as not to be focused first.
    expect(focused()).toBe(screen.getByRole("button", { name: "Sor" }));
  });

  it("takes back a focus that a message box left nowhere", async () => {
    render(<PanelScreen />);
    (document.activeElement as HTMLElement).blur();
    const closed = show_error("Ödeme Hatası", "Kaydedilemedi.");
    await act(async () => {
      Swal.clickConfirm();
      await closed;
    });
    expect(focused()).toBe(screen.getByRole("button", { name: "Sor" }));
  });
});
