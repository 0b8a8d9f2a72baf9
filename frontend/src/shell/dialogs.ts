import Swal, { type SweetAlertIcon, type SweetAlertOptions, type SweetAlertResult } from "sweetalert2";
import { ancestors, focus_lost, focus_near, tabbable } from "../common/focus";

// The only code that opens SweetAlert2. One message shows at a time: opening any of these
// closes the one shown, and a replaced confirmation resolves as {isDismissed: true}.
//
// A message box (not a toast) takes the focus on its button, so Enter and Escape close it. It
// hands the focus back itself, at once as it closes rather than after its closing animation, so
// keys typed right after the closing Enter land where they belong: first the functions waiting
// for it (after_message) place it, and when none did, it goes back to the element that had it
// as the message opened, or, where that is gone, to its list or the first control around it.

const ICON_NAMES: readonly string[] = ["success", "error", "warning", "info", "question"];

function is_icon(value: unknown): value is SweetAlertIcon {
  return typeof value === "string" && ICON_NAMES.includes(value);
}

// Nothing a message shows moves continuously: without a GPU the window draws every frame of a
// motion in software, and the library's own (a toast's slide, its bar, the success icon's
// turning line, 4.25 s of it) cost a scan more than its work. Messages and toasts open and go
// at once (`animation: false`) and their icons stand still; the toast's bar steps.

// The toast's bar is the page's own, in the library's place and look, one step each quarter
// second: the library's is a 3 s width transition, a redraw every frame, and its pause under the
// pointer starts another. It reads the time left from the library, so it stands while the
// pointer stops the timer.
export const BAR_STEP_MS = 250;
const TOAST_MS = 3000;
let bar_steps: ReturnType<typeof setInterval> | null = null;

function stop_bar(): void {
  if (bar_steps !== null) clearInterval(bar_steps);
  bar_steps = null;
}

// Full as the toast opens (before the library starts its timer).
function place_bar(toast: HTMLElement): void {
  const bar = document.createElement("div");
  bar.dataset.toastBar = "";
  bar.style.height = "0.25em";
  bar.style.width = "100%";
  bar.style.background = "var(--swal2-timer-progress-bar-background)";
  toast.querySelector(".swal2-timer-progress-bar-container")?.append(bar);
}

function step_bar(toast: HTMLElement): void {
  stop_bar();
  const bar = toast.querySelector<HTMLElement>("[data-toast-bar]");
  if (!bar) return;
  const step = () => {
    const left = Swal.getTimerLeft();
    if (!toast.isConnected || Swal.getPopup() !== toast || left === undefined) return stop_bar();
    const width = `${((Math.ceil(left / BAR_STEP_MS) * BAR_STEP_MS) / TOAST_MS) * 100}%`;
    if (bar.style.width !== width) bar.style.width = width;
  };
  step();
  bar_steps = setInterval(step, BAR_STEP_MS);
}

const Toast = Swal.mixin({
  animation: false,
  toast: true,
  position: "top-end",
  showConfirmButton: false,
  timer: TOAST_MS,
  // The page's stepped bar instead (step_bar).
  timerProgressBar: false,
  // Before the box it replaces hands on its focus.
  willOpen: (toast) => {
    shown = toast;
    place_bar(toast);
  },
  didOpen: (toast) => {
    toast.addEventListener("mouseenter", () => Swal.stopTimer());
    toast.addEventListener("mouseleave", () => Swal.resumeTimer());
    step_bar(toast);
  },
  willClose: stop_bar,
  customClass: { popup: "!rounded-2xl !shadow-xl !text-sm !font-medium" },
});

// Most callers pass the message alone, or a title and a message, where an icon name belongs;
// such a call gets the info icon, its first text as the title and the second as the text.
// `text` goes under the title of a toast given its icon.
export function show_toast(icon?: string, title?: string, text?: string): void {
  if (icon === undefined || is_icon(icon)) void Toast.fire({ icon, title, text });
  else void Toast.fire({ icon: "info", title: icon, text: title });
  // A toast takes the place of a message box shown.
  shown = Swal.getPopup();
}

// The focus as the first of a run of messages opened, and what waits for the last to close.
const around = {
  back: null as HTMLElement | null,
  path: [] as Element[],
  waiting: new Set<() => void>(),
};

// The popup of the last message or toast opened, kept so the keys read it without a look at the
// page.
let shown: HTMLElement | null = null;

// Whether a message box shows (a toast does not count, nor a message on its way out).
export function message_shows(): boolean {
  const popup = shown;
  return popup !== null && popup.isConnected && !popup.classList.contains("swal2-toast") && !popup.classList.contains("swal2-hide");
}

// Whether a node belongs to a message or a toast, also one on its way out.
export function in_message(node: EventTarget | null): boolean {
  return node instanceof Element && node.closest(".swal2-container") !== null;
}

// Whether the keys go nowhere: the focus is on the page's body, on an element gone, or on a
// message on its way out.
export function focus_nowhere(): boolean {
  return focus_lost() || in_message(document.activeElement);
}

// Runs `fn` once the message box shown has closed (as it closes, before its animation ends),
// or now when none shows. A function already waiting waits once.
export function after_message(fn: () => void): void {
  if (message_shows()) around.waiting.add(fn);
  else fn();
}

function open_message(options: SweetAlertOptions): Promise<SweetAlertResult> {
  if (!message_shows()) {
    const a = document.activeElement;
    around.back = a instanceof HTMLElement && a !== document.body && !in_message(a) ? a : null;
    around.path = around.back ? ancestors(around.back) : [];
  }
  const opened = Swal.fire({
    animation: false,
    ...options,
    returnFocus: false,
    // Known as shown before it takes the focus, so the dialogs under it leave the focus to it.
    willOpen: (popup) => {
      shown = popup;
      options.willOpen?.(popup);
    },
    didOpen: (popup) => {
      show_focus(popup);
      show_note(popup);
      options.didOpen?.(popup);
    },
  });
  void opened.then(closed);
  shown = Swal.getPopup();
  return opened;
}

// A line under the message's text that the page keeps up to date while it shows (the codes
// scanned meanwhile); it goes with the box, and a box opened later shows it too while it is set.
let note: string | null = null;

export function set_message_note(text: string | null): void {
  note = text;
  const popup = Swal.getPopup();
  if (popup && !popup.classList.contains("swal2-toast")) show_note(popup);
}

function show_note(popup: HTMLElement): void {
  let line = popup.querySelector<HTMLElement>("[data-message-note]");
  if (note === null) {
    line?.remove();
    return;
  }
  if (!line) {
    line = document.createElement("p");
    line.dataset.messageNote = "";
    line.setAttribute("role", "status");
    line.className = "mt-3 px-4 text-center text-sm font-bold text-amber-600";
    const text = popup.querySelector(".swal2-html-container") ?? popup.querySelector(".swal2-title");
    if (text) text.after(line);
    else popup.append(line);
  }
  line.textContent = note;
}

// WebKit draws no focus ring on the button the box focuses as it opens (it blurs the page's
// focus first), so the button Enter presses would not show. Focused again, asking for the ring;
// an engine without the option ignores it. Nothing runs between the blur and the focus.
function show_focus(popup: HTMLElement): void {
  const a = document.activeElement;
  if (!(a instanceof HTMLElement) || !popup.contains(a)) return;
  a.blur();
  a.focus({ preventScroll: true, focusVisible: true } as FocusOptions);
}

function closed(): void {
  // Another message took its place and hands the focus back in its turn.
  if (message_shows()) return;
  const { back, path } = around;
  const waiting = [...around.waiting];
  around.waiting.clear();
  around.back = null;
  around.path = [];
  for (const fn of waiting) fn();
  if (message_shows() || !focus_nowhere() || !back) return;
  if (!back.isConnected || !tabbable(back)) return focus_near(path);
  back.focus();
  watch(back, path);
}

// The element a message gave the focus back to, watched while it keeps it: when it leaves the
// page (the row whose deletion the message confirmed or reported, once the list is read again),
// the focus goes near where it was.
let unwatch: (() => void) | null = null;

function watch(back: HTMLElement, path: Element[]): void {
  unwatch?.();
  const observer = new MutationObserver(() => {
    if (back.isConnected) return;
    stop();
    if (focus_lost() && !message_shows()) focus_near(path);
  });
  // Only a move to another element ends the watch: a removal may blur it on its way out.
  const moved = (e: FocusEvent) => {
    if (e.relatedTarget) stop();
  };
  const stop = () => {
    observer.disconnect();
    back.removeEventListener("focusout", moved);
    if (unwatch === stop) unwatch = null;
  };
  observer.observe(document.body, { childList: true, subtree: true });
  back.addEventListener("focusout", moved);
  unwatch = stop;
}

export function show_success(title = "İşlem Başarılı", text = ""): Promise<SweetAlertResult> {
  return open_message({
    icon: "success",
    title,
    text,
    confirmButtonText: "Tamam",
    customClass: {
      popup: "!rounded-3xl !shadow-2xl",
      confirmButton: "!bg-blue-500 !rounded-xl !px-8 !py-3 !font-bold !shadow-lg",
    },
  });
}

export function show_error(title = "Hata", text = ""): Promise<SweetAlertResult> {
  return open_message({
    icon: "error",
    title,
    text,
    confirmButtonText: "Tamam",
    customClass: {
      popup: "!rounded-3xl !shadow-2xl",
      confirmButton: "!bg-red-500 !rounded-xl !px-8 !py-3 !font-bold !shadow-lg",
    },
  });
}

export interface ConfirmOptions {
  icon?: SweetAlertIcon;
  cancelText?: string;
}

// An icon name in the confirm text's place is taken as the icon (the point of sale passes one
// there), and the confirm button keeps its default text.
export function ask_confirm(
  title: string,
  text: string,
  confirmText = "Evet, Devam Et",
  options: ConfirmOptions = {},
): Promise<SweetAlertResult> {
  let icon: SweetAlertIcon = options.icon ?? "warning";
  if (is_icon(confirmText)) {
    icon = options.icon ?? confirmText;
    confirmText = "Evet, Devam Et";
  }
  return open_message({
    icon,
    title,
    text,
    confirmButtonText: confirmText,
    showCancelButton: true,
    cancelButtonText: options.cancelText ?? "İptal",
    reverseButtons: true,
    customClass: {
      popup: "!rounded-3xl !shadow-2xl",
      confirmButton: "!bg-blue-500 !rounded-xl !px-6 !py-3 !font-bold",
      cancelButton: "!bg-gray-200 !text-gray-700 !rounded-xl !px-6 !py-3 !font-bold",
    },
  });
}
