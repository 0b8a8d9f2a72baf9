import { Loader2 } from "lucide-react";
import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import type { Customer } from "../common/records";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import SectorIcon from "./SectorIcon";
import { useResetOnOpen } from "../common/use_reset_on_open";
import { run_save } from "../common/run_save";
import {
  STATUSES,
  build_device_info,
  device_fields,
  device_inputs,
  empty_device,
  local_date,
  new_order,
  parse_cost,
  type DeviceFields,
  type ServiceCategory,
  type ServiceOrder,
} from "./service_logic";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-3">
      <h3 className="text-xs font-black tracking-widest text-primary">{title}</h3>
      {children}
    </section>
  );
}

export default function ServiceOrderForm({
  open,
  order,
  sector,
  onClose,
  onSave,
}: {
  open: boolean;
  order: ServiceOrder | null;
  sector: string;
  onClose: () => void;
  // Rejects with the native text when the save fails.
  onSave: (order: ServiceOrder) => Promise<void>;
}) {
  const [customers, setCustomers] = useState<Customer[]>([]);
  const [categories, setCategories] = useState<ServiceCategory[]>([]);
  const [form, setForm] = useState<ServiceOrder>(() => new_order());
  const [device, setDevice] = useState<DeviceFields>(empty_device);
  const [costText, setCostText] = useState("0");
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!open) return;
    invoke_command<Customer[]>("get_customers")
      .then(setCustomers)
      .catch((err) => console.error("Müşteriler alınamadı:", error_text(err)));
    invoke_command<ServiceCategory[]>("get_service_categories", { sector })
      .then(setCategories)
      .catch((err) => console.error("Servis kategorileri alınamadı:", error_text(err)));
  }, [open, sector]);

  useResetOnOpen(open, () => {
    const start = order ? { ...order } : new_order();
    setForm(start);
    setDevice(order ? device_fields(order.device_info) : empty_device());
    setCostText(String(start.estimated_cost));
    setSaving(false);
  });

  const set = <K extends keyof ServiceOrder>(key: K, value: ServiceOrder[K]) => setForm((f) => ({ ...f, [key]: value }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const sent: ServiceOrder = { ...form, estimated_cost: parse_cost(costText), device_info: build_device_info(form.device_info, device) };
    await run_save(setSaving, "Hata", async () => {
        await onSave(sent);
        onClose();
    });
  };

  const editing = order !== null;
  const knownStatus = STATUSES.some((s) => s.value === form.status);

  return (
    <Modal open={open} title={editing ? "İş Emri Düzenle" : "Yeni Servis Kaydı"} onClose={onClose} wide>
      <form onSubmit={submit} className="space-y-6">
        <div className="flex items-center gap-3 text-muted-foreground">
          <span className="w-9 h-9 rounded-xl bg-primary/10 text-primary flex items-center justify-center">
            <SectorIcon sector={sector} />
          </span>
          <span className="text-[11px] font-black tracking-widest">{sector + " AYARINDA FORMLAR YÜKLENDİ"}</span>
        </div>

        <Section title="TEMEL BİLGİLER">
          <label className="block">
            <span className={labelClass}>Müşteri Seçimi</span>
            <select required className={inputClass} value={form.customer_id} onChange={(e) => set("customer_id", e.target.value)}>
              <option value="">Müşteri Seçin...</option>
              {customers.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>
          <div role="group" aria-label="İşlem Kategorisi">
            <span className={labelClass}>İşlem Kategorisi</span>
            <div className="flex flex-wrap gap-2">
              {categories.map((c) => {
                const chosen = form.category_id === c.id;
                return (
                  <button
                    type="button"
                    key={c.id}
                    aria-pressed={chosen}
                    className={"px-4 py-2 rounded-xl text-sm font-bold border " + (chosen ? "bg-primary text-white border-primary" : "bg-secondary border-border hover:border-primary")}
                    onClick={() => set("category_id", c.id)}
                  >
                    {c.name}
                  </button>
                );
              })}
            </div>
          </div>
        </Section>

        <Section title="MALİYET VE DURUM">
          <div className="grid md:grid-cols-2 gap-4">
            <label className="block">
              <span className={labelClass}>Tahmini Maliyet</span>
              <input type="number" step="0.01" className={inputClass} value={costText} onChange={(e) => setCostText(e.target.value)} />
            </label>
            <label className="block">
              <span className={labelClass}>Durum</span>
              <select className={inputClass} value={form.status} onChange={(e) => set("status", e.target.value)}>
                {STATUSES.map((s) => (
                  <option key={s.value} value={s.value}>
                    {s.formLabel}
                  </option>
                ))}
                {!knownStatus && <option value={form.status}>{form.status}</option>}
              </select>
            </label>
          </div>
        </Section>

        <Section title="CİHAZ / ARAÇ BİLGİLERİ">
          <div className="grid md:grid-cols-2 gap-4">
            {device_inputs(sector).map((d) => (
              <label key={d.key} className={"block " + (d.wide ? "md:col-span-2" : "")}>
                <span className={labelClass}>{d.label}</span>
                <input
                  type="text"
                  autoComplete="off"
                  className={inputClass}
                  placeholder={d.placeholder}
                  value={device[d.key]}
                  onChange={(e) => {
                    const v = e.target.value;
                    setDevice((cur) => ({ ...cur, [d.key]: v }));
                  }}
                />
              </label>
            ))}
          </div>
        </Section>

        <Section title="AÇIKLAMALAR">
          <label className="block">
            <span className={labelClass}>Müşteri Şikayeti</span>
            <textarea
              required
              rows={3}
              className={inputClass}
              placeholder="Cihazdaki arıza veya istenen işlem..."
              value={form.issue_description}
              onChange={(e) => set("issue_description", e.target.value)}
            />
          </label>
          <label className="block">
            <span className={labelClass}>Teknik Notlar (Çözüm)</span>
            <textarea
              rows={3}
              className={inputClass}
              placeholder="Yapılan işlemler, değişen parçalar..."
              value={form.solution_notes ?? ""}
              onChange={(e) => set("solution_notes", e.target.value)}
            />
          </label>
        </Section>

        <div className="flex flex-wrap items-center justify-between gap-3 pt-4 border-t border-border">
          <span className="text-xs text-muted-foreground">{local_date(form.created_at) + " tarihinde oluşturuldu"}</span>
          <div className="flex gap-3">
            <button type="button" className="px-5 py-3 rounded-xl bg-secondary font-black text-sm" onClick={onClose}>
              İPTAL
            </button>
            <button type="submit" disabled={saving} className="px-6 py-3 rounded-xl bg-primary text-white font-black text-sm flex items-center gap-2 disabled:opacity-60">
              {saving && <Loader2 size={16} className="animate-spin" aria-hidden />}
              {editing ? "GÜNCELLE" : "KAYDET VE OLUŞTUR"}
            </button>
          </div>
        </div>
      </form>
    </Modal>
  );
}
