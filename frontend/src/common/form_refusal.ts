import type { FormEvent } from "react";
import { show_error } from "../shell/dialogs";

// A form's own check runs before the browser's: a `required` or `min` would otherwise stop the
// submit with the web view's bubble, so the form's Turkish text would never show. The browser
// then reports what the own check does not cover. Such forms carry `noValidate`.
export function submit_refused(e: FormEvent<HTMLFormElement>, refusal: string | null): boolean {
  if (refusal) {
    void show_error("Hata", refusal);
    return true;
  }
  return !e.currentTarget.reportValidity();
}
