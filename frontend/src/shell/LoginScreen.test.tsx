import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import Swal from "sweetalert2";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import LoginScreen from "./LoginScreen";
import { useSessionStore } from "./session_store";
import { type Handler, install_page, reset_stores } from "./test_page";

// The first render loads the dialog and animation libraries, which is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

function type(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

async function submit(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
    await new Promise((r) => setTimeout(r, 0));
  });
}

function page(handlers: Record<string, Handler>) {
  return install_page(handlers);
}

// Closes a message left open and waits until it has given the focus back: a message opened
// before then would not note where the focus was, and would hand it to the old page.
// (The library's event hooks are there at run time; its types list them only as options.)
const swal_events = Swal as unknown as { once(event: "didDestroy", handler: () => void): void };
async function closeMessage() {
  if (!Swal.getPopup()) return;
  const gone = new Promise<void>((r) => swal_events.once("didDestroy", r));
  Swal.close();
  await gone;
}

beforeEach(reset_stores);
afterEach(async () => {
  await closeMessage();
  cleanup();
  vi.restoreAllMocks();
});

const focused = () => document.activeElement;

describe("LoginScreen", () => {
  it("opens on the user name; the reset link comes after the submit button in the Tab order", () => {
    page({});
    const { container } = render(<LoginScreen />);
    expect(focused()).toBe(screen.getByLabelText("Kullanıcı Adı"));
    const order = Array.from(container.querySelectorAll("input, button")).map((el) =>
      el instanceof HTMLInputElement ? el.id : el.textContent,
    );
    expect(order).toEqual(["login-username", "login-password", "remember", "SİSTEME GİRİŞ YAP", "Şifremi Unuttum"]);
    expect(container.querySelectorAll("[tabindex]")).toHaveLength(0);
  });

  it.each([
    ["empty", "Kullanıcı Adı", ""],
    ["filled", "Şifre", "patron"],
  ])("the reset form starts on its code; back with the name %s the focus is in %s", (_name, back, typed) => {
    page({});
    render(<LoginScreen />);
    type("Kullanıcı Adı", typed);
    fireEvent.click(screen.getByRole("button", { name: "Şifremi Unuttum" }));
    expect(focused()).toBe(screen.getByLabelText("Kurtarma Kodu (Token)"));
    fireEvent.click(screen.getByRole("button", { name: "İPTAL VE GİRİŞE DÖN" }));
    expect(focused()).toBe(screen.getByLabelText(back));
  });

  it("a refused sign-in shows Giriş Başarısız, keeps both fields and, once closed, selects the password", async () => {
    const p = page({ login: () => null });
    render(<LoginScreen />);
    type("Kullanıcı Adı", "Admin");
    type("Şifre", "1234");
    await submit("SİSTEME GİRİŞ YAP");
    expect(p.calls[0].args).toEqual({ username: "Admin", password: "1234" });
    expect(Swal.getTitle()!.textContent).toBe("Giriş Başarısız");
    expect(Swal.getHtmlContainer()!.textContent).toBe("Kullanıcı adı veya şifre hatalı. Lütfen tekrar deneyin.");
    expect(screen.getByLabelText("Kullanıcı Adı")).toHaveProperty("value", "Admin");
    const password = screen.getByLabelText("Şifre") as HTMLInputElement;
    expect(password.value).toBe("1234");
    await closeMessage();
    expect(focused()).toBe(password);
    expect([password.selectionStart, password.selectionEnd]).toEqual([0, 4]);
  });

  it("disables the button while a sign-in is pending", () => {
    page({ login: () => new Promise(() => {}) });
    useSessionStore.setState({ isLoading: true });
    render(<LoginScreen />);
    const button = screen.getByRole("button", { name: /GİRİŞ YAPILIYOR/ });
    expect(button).toHaveProperty("disabled", true);
  });

  it.each([
    ["true", () => true, "Başarılı", "Şifreniz başarıyla sıfırlandı. Yeni şifrenizle giriş yapabilirsiniz.", false],
    ["false", () => false, "Hata", "Girdiğiniz kurtarma kodu geçersiz.", true],
    [
      "a rejection",
      () => {
        throw "database is locked";
      },
      "İşlem Hatası",
      "database is locked",
      true,
    ],
  ])("a reset answered %s shows its dialog", async (_name, answer, title, text, staysOpen) => {
    const p = page({ reset_password_with_token: answer });
    render(<LoginScreen />);
    type("Kullanıcı Adı", "patron");
    fireEvent.click(screen.getByRole("button", { name: "Şifremi Unuttum" }));
    type("Kurtarma Kodu (Token)", " abcd-efgh-jkmn-pqrs ");
    type("Yeni Şifre", "yeni-şifre");
    await submit("ŞİFREYİ SIFIRLA");
    expect(p.calls[0]).toEqual({
      cmd: "reset_password_with_token",
      args: { token: " abcd-efgh-jkmn-pqrs ", newPasswordHash: "yeni-şifre" },
    });
    expect(Swal.getTitle()!.textContent).toBe(title);
    expect(Swal.getHtmlContainer()!.textContent).toBe(text);
    expect(screen.queryByText("Şifre Sıfırlama") !== null).toBe(staysOpen);
    // Enter closes the message, whatever form lies under it.
    expect(Swal.getPopup()!.contains(focused())).toBe(true);
    if (!staysOpen) {
      Swal.close(); // the modal hides the page from the accessibility tree
      await act(async () => {
        await new Promise((r) => setTimeout(r, 0));
      });
      expect(screen.getByLabelText("Kullanıcı Adı")).toHaveProperty("value", "patron");
      // The message gives the focus back to the sign-in form, to the password as a name is typed.
      await waitFor(() => expect(focused()).toBe(screen.getByLabelText("Şifre")));
      fireEvent.click(screen.getByRole("button", { name: "Şifremi Unuttum" }));
      expect(screen.getByLabelText("Kurtarma Kodu (Token)")).toHaveProperty("value", "");
    }
  });

  it("cancelling the reset form keeps what was typed for the next opening", () => {
    page({});
    render(<LoginScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Şifremi Unuttum" }));
    type("Kurtarma Kodu (Token)", "AAAA-BBBB-CCCC-DDDD");
    fireEvent.click(screen.getByRole("button", { name: "İPTAL VE GİRİŞE DÖN" }));
    expect(screen.getByText("Tekrar Hoş Geldiniz")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Şifremi Unuttum" }));
    expect(screen.getByLabelText("Kurtarma Kodu (Token)")).toHaveProperty("value", "AAAA-BBBB-CCCC-DDDD");
  });
});
