import Swal, { type SweetAlertIcon, type SweetAlertResult } from "sweetalert2";

// The only code that opens SweetAlert2. One message shows at a time: opening any of these
// closes the one shown, and a replaced confirmation resolves as {isDismissed: true}.

const ICON_NAMES: readonly string[] = ["success", "error", "warning", "info", "question"];

function is_icon(value: unknown): value is SweetAlertIcon {
  return typeof value === "string" && ICON_NAMES.includes(value);
}

const Toast = Swal.mixin({
  toast: true,
  position: "top-end",
  showConfirmButton: false,
  timer: 3000,
  timerProgressBar: true,
  didOpen: (toast) => {
    toast.addEventListener("mouseenter", () => Swal.stopTimer());
    toast.addEventListener("mouseleave", () => Swal.resumeTimer());
  },
  customClass: { popup: "!rounded-2xl !shadow-xl !text-sm !font-medium" },
});

// Most callers pass the message alone, or a title and a message, where an icon name belongs;
// such a call gets the info icon, its first text as the title and the second as the text.
// `text` goes under the title of a toast given its icon.
export function show_toast(icon?: string, title?: string, text?: string): void {
  if (icon === undefined || is_icon(icon)) {
    void Toast.fire({ icon, title, text });
    return;
  }
  void Toast.fire({ icon: "info", title: icon, text: title });
}

export function show_success(title = "İşlem Başarılı", text = ""): Promise<SweetAlertResult> {
  return Swal.fire({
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
  return Swal.fire({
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
  return Swal.fire({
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
