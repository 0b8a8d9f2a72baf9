import { useState, type FormEvent } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { useSessionStore } from "../shell/session_store";
import { EVENT_KINDS, event_form, event_form_error, event_record, type EventFormState } from "./calendar_logic";
import FormButtons from "../common/FormButtons";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";
import { submit_refused } from "../common/form_refusal";

export default function EventForm({ open, onClose, onSaved }: { open: boolean; onClose: () => void; onSaved: () => void }) {
  const userId = useSessionStore((s) => s.user?.id ?? "");
  const [form, setForm] = useState<EventFormState>(() => event_form(userId));
  const [saving, setSaving] = useState(false);

  useResetOnOpen(open, () => setForm(event_form(userId)));

  const set = (k: keyof EventFormState, v: string) => setForm((f) => ({ ...f, [k]: v }));

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (submit_refused(e, event_form_error(form))) return;
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("save_calendar_event", { ev: event_record(form) });
        void show_success("Eklendi", "Etkinlik takvime eklendi.");
        onSaved();
        onClose();
    });
  };

  return (
    <Modal open={open} title="Yeni Etkinlik Ekle" onClose={onClose}>
      <form noValidate onSubmit={submit} className="space-y-4">
        <label className="block">
          <span className={labelClass}>Başlık</span>
          <input required className={inputClass} placeholder="Örn: Müşteri toplantısı" value={form.title} onChange={(e) => set("title", e.target.value)} />
        </label>
        <div>
          <span className={labelClass}>Tür</span>
          <div className="flex flex-wrap gap-2">
            {EVENT_KINDS.map((k) => (
              <button
                type="button"
                key={k.kind}
                aria-pressed={form.kind === k.kind}
                className={"px-4 py-2 rounded-xl font-black text-sm flex items-center gap-2 " + (form.kind === k.kind ? k.bar + " text-white" : k.badge)}
                onClick={() => set("kind", k.kind)}
              >
                {k.label}
              </button>
            ))}
          </div>
        </div>
        <label className="block">
          <span className={labelClass}>Açıklama (isteğe bağlı)</span>
          <textarea rows={2} className={inputClass} placeholder="Notlar..." value={form.description} onChange={(e) => set("description", e.target.value)} />
        </label>
        <div className="grid grid-cols-2 gap-4">
          <label>
            <span className={labelClass}>Başlangıç</span>
            <input type="datetime-local" required className={inputClass} value={form.start} onChange={(e) => set("start", e.target.value)} />
          </label>
          <label>
            <span className={labelClass}>Bitiş</span>
            <input type="datetime-local" required className={inputClass} value={form.end} onChange={(e) => set("end", e.target.value)} />
          </label>
        </div>
        <FormButtons cancel="VAZGEÇ" onCancel={onClose} saving={saving}>
          ETKİNLİĞİ EKLE
        </FormButtons>
      </form>
    </Modal>
  );
}
