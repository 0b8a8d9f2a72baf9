import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";

// The category managers' removal: asks `question` first; once confirmed runs `remove`, tells of
// it and runs `after` (reload, notify). A failure shows the native text and changes nothing more.
export async function remove_category(question: string, remove: () => Promise<unknown>, after: () => Promise<void> | void): Promise<void> {
  const r = await ask_confirm("Kategoriyi Sil", question, "Evet, Sil");
  if (!r.isConfirmed) return;
  try {
    await remove();
    void show_success("Başarılı", "Kategori silindi.");
    await after();
  } catch (err) {
    void show_error("Hata", error_text(err));
  }
}
