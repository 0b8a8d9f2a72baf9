import { useState, type FormEvent } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { CAMPAIGN_KINDS, campaign_form_error, campaign_form_state, campaign_payload, value_field, type Campaign, type CampaignFormState } from "./campaign_logic";
import FormButtons from "../common/FormButtons";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";
import { submit_refused } from "../common/form_refusal";

export default function CampaignForm({ open, campaign, onClose, onSaved }: { open: boolean; campaign: Campaign | null; onClose: () => void; onSaved: () => void }) {
  const [form, setForm] = useState<CampaignFormState>(() => campaign_form_state(null));
  const [saving, setSaving] = useState(false);

  useResetOnOpen(open, () => setForm(campaign_form_state(campaign)));

  const set = <K extends keyof CampaignFormState>(k: K, v: CampaignFormState[K]) => setForm((f) => ({ ...f, [k]: v }));

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (submit_refused(e, campaign_form_error(form))) return;
    await run_save(setSaving, "Hata", async () => {
        await invoke_command("save_campaign", { c: campaign_payload(form) });
        void show_success("Başarılı", campaign ? "Kampanya güncellendi." : "Kampanya oluşturuldu ve yayınlandı.");
        onSaved();
        onClose();
    });
  };

  const field = value_field(form.kind);

  return (
    <Modal open={open} title={campaign ? "Kampanyayı Düzenle" : "Yeni Kampanya Oluştur"} onClose={onClose}>
      <form noValidate onSubmit={submit} className="space-y-4">
        <label className="block">
          <span className={labelClass}>Kampanya Başlığı</span>
          <input required className={inputClass} placeholder="Örn: Yaz Sonu İndirimi" value={form.title} onChange={(e) => set("title", e.target.value)} />
        </label>
        <div>
          <span className={labelClass}>Kampanya Türü</span>
          <div className="grid grid-cols-3 gap-2">
            {CAMPAIGN_KINDS.map((k) => (
              <button
                type="button"
                key={k.kind}
                aria-pressed={form.kind === k.kind}
                className={"px-4 py-3 rounded-xl font-black text-sm " + (form.kind === k.kind ? "bg-primary text-white" : "bg-secondary")}
                onClick={() => set("kind", k.kind)}
              >
                {k.label}
              </button>
            ))}
          </div>
        </div>
        <div className="grid grid-cols-2 gap-4">
          <label className="block">
            <span className={labelClass}>{field.label}</span>
            <div className="relative">
              <span className="absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground font-bold">{field.prefix}</span>
              <input type="number" step="0.01" min="0.01" required className={inputClass + " pl-8"} placeholder="0" value={form.value} onChange={(e) => set("value", e.target.value)} />
            </div>
          </label>
          <div>
            <span className={labelClass}>Durum</span>
            <button
              type="button"
              role="switch"
              aria-checked={form.is_active}
              aria-label="Durum"
              className={"w-full px-4 py-3 rounded-xl font-black text-sm flex items-center gap-3 " + (form.is_active ? "bg-emerald-500/15 text-emerald-600" : "bg-secondary text-muted-foreground")}
              onClick={() => set("is_active", !form.is_active)}
            >
              <span className={"w-9 h-5 rounded-full relative transition-colors " + (form.is_active ? "bg-emerald-500" : "bg-muted-foreground/40")}>
                <span className={"absolute top-0.5 w-4 h-4 rounded-full bg-white transition-all " + (form.is_active ? "left-4" : "left-0.5")} />
              </span>
              {form.is_active ? "Yayında" : "Pasif"}
            </button>
          </div>
        </div>
        <div className="grid grid-cols-2 gap-4">
          <label className="block">
            <span className={labelClass}>Başlangıç</span>
            <input type="date" required className={inputClass} value={form.start_date} onChange={(e) => set("start_date", e.target.value)} />
          </label>
          <label className="block">
            <span className={labelClass}>Bitiş</span>
            <input type="date" required className={inputClass} value={form.end_date} onChange={(e) => set("end_date", e.target.value)} />
          </label>
        </div>
        <label className="block">
          <span className={labelClass}>Açıklama (isteğe bağlı)</span>
          <textarea rows={2} className={inputClass} placeholder="Kampanya detayları..." value={form.description} onChange={(e) => set("description", e.target.value)} />
        </label>
        <FormButtons cancel="VAZGEÇ" onCancel={onClose} saving={saving}>
          KAYDET VE YAYINLA
        </FormButtons>
      </form>
    </Modal>
  );
}
