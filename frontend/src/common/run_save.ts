import { show_error } from "../shell/dialogs";
import { error_text } from "../shell/error_text";

// Runs a form's save with its busy flag raised; a failure shows the native text under
// `errorTitle` and leaves the form as it was.
export async function run_save(setSaving: (busy: boolean) => void, errorTitle: string, work: () => Promise<void>): Promise<void> {
  setSaving(true);
  try {
    await work();
  } catch (err) {
    void show_error(errorTitle, error_text(err));
  } finally {
    setSaving(false);
  }
}
