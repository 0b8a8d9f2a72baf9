import { Loader2 } from "lucide-react";
import { useState, type FormEvent, type ReactNode } from "react";
import Modal, { inputClass, labelClass } from "../common/Modal";
import { show_success } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import { branch_record, preset_branch, user_save_args, warehouse_record, type Branch, type User, type Warehouse } from "./org_logic";
import { run_save } from "../common/run_save";

// The three forms read their fields only when submitted; a failed save leaves them open
// with what was typed.

interface FormProps<T> {
  open: boolean;
  editing: T | null;
  onClose: () => void;
  onSaved: () => void;
}

function field(data: FormData, name: string): string {
  const v = data.get(name);
  return typeof v === "string" ? v : "";
}

function Lead({ children }: { children: ReactNode }) {
  return <p className="text-sm text-muted-foreground -mt-2 mb-5">{children}</p>;
}

function SubmitButton({ saving, children }: { saving: boolean; children: ReactNode }) {
  return (
    <button type="submit" disabled={saving} className="w-full py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center justify-center gap-2 disabled:opacity-60">
      {saving && <Loader2 size={16} className="animate-spin" />}
      {children}
    </button>
  );
}

function BranchSelect({ id, branches, preset }: { id: string; branches: Branch[]; preset: string }) {
  return (
    <select id={id} name="branch_id" className={inputClass} defaultValue={preset}>
      {branches.map((b) => (
        <option key={b.id} value={b.id}>
          {b.name}
        </option>
      ))}
    </select>
  );
}

// Runs one save: success closes the form and reloads, a failure shows the native text.
function useSave(onClose: () => void, onSaved: () => void) {
  const [saving, setSaving] = useState(false);
  const run = async (command: string, args: Record<string, unknown>, done: string) => {
    await run_save(setSaving, "Hata", async () => {
        await invoke_command(command, args);
        void show_success("Başarılı", done);
        onClose();
        onSaved();
    });
  };
  return { saving, run };
}

export function BranchForm({ open, editing, onClose, onSaved }: FormProps<Branch>) {
  const { saving, run } = useSave(onClose, onSaved);
  const submit = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const data = new FormData(e.currentTarget);
    const b = branch_record(editing, field(data, "name"), field(data, "address"), field(data, "phone"));
    void run("save_branch", { b }, "Şube bilgileri kaydedildi.");
  };
  return (
    <Modal open={open} title={editing ? "Şube Düzenle" : "Yeni Şube"} onClose={onClose}>
      <Lead>İşletme lokasyon bilgilerini güncelleyin</Lead>
      <form className="space-y-4" onSubmit={submit}>
        <div>
          <label htmlFor="branch-name" className={labelClass}>
            Şube Adı
          </label>
          <input id="branch-name" name="name" required className={inputClass} placeholder="Örn: Kadıköy Şubesi" defaultValue={editing?.name ?? ""} />
        </div>
        <div>
          <label htmlFor="branch-address" className={labelClass}>
            Adres
          </label>
          <textarea id="branch-address" name="address" rows={3} className={inputClass} placeholder="Açık adres yazınız..." defaultValue={editing?.address ?? ""} />
        </div>
        <div>
          <label htmlFor="branch-phone" className={labelClass}>
            İletişim No
          </label>
          <input id="branch-phone" name="phone" className={inputClass} placeholder="0216 ..." defaultValue={editing?.phone ?? ""} />
        </div>
        <SubmitButton saving={saving}>Kaydet</SubmitButton>
      </form>
    </Modal>
  );
}

export function WarehouseForm({ open, editing, branches, onClose, onSaved }: FormProps<Warehouse> & { branches: Branch[] }) {
  const { saving, run } = useSave(onClose, onSaved);
  const submit = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const data = new FormData(e.currentTarget);
    const warehouse = warehouse_record(editing, field(data, "branch_id"), field(data, "name"), field(data, "location"));
    void run("save_warehouse", { warehouse }, "Depo bilgileri kaydedildi.");
  };
  return (
    <Modal open={open} title={editing ? "Depo Düzenle" : "Yeni Depo"} onClose={onClose}>
      <Lead>Stokların tutulduğu lokasyon bilgilerini girin</Lead>
      <form className="space-y-4" onSubmit={submit}>
        <div>
          <label htmlFor="warehouse-name" className={labelClass}>
            Depo Adı
          </label>
          <input id="warehouse-name" name="name" required className={inputClass} placeholder="Örn: Merkez Depo" defaultValue={editing?.name ?? ""} />
        </div>
        <div>
          <label htmlFor="warehouse-branch" className={labelClass}>
            Bağlı Şube
          </label>
          <BranchSelect id="warehouse-branch" branches={branches} preset={preset_branch(branches, editing?.branch_id)} />
        </div>
        <div>
          <label htmlFor="warehouse-location" className={labelClass}>
            Lokasyon / Raf
          </label>
          <input id="warehouse-location" name="location" className={inputClass} placeholder="Örn: A Blok, 3. Kat" defaultValue={editing?.location ?? ""} />
        </div>
        <SubmitButton saving={saving}>{editing ? "GÜNCELLE" : "KAYDET"}</SubmitButton>
      </form>
    </Modal>
  );
}

const ROLES = [
  { id: "staff", label: "PERSONEL" },
  { id: "root", label: "YÖNETİCİ" },
];

export function UserForm({ open, editing, branches, onClose, onSaved }: FormProps<User> & { branches: Branch[] }) {
  const { saving, run } = useSave(onClose, onSaved);
  const preset_role = editing?.role_id === "root" ? "root" : "staff";
  const submit = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const data = new FormData(e.currentTarget);
    const args = user_save_args(editing, {
      full_name: field(data, "full_name"),
      username: field(data, "username"),
      password: field(data, "password"),
      branch_id: field(data, "branch_id"),
      role_id: field(data, "role_id"),
    });
    void run("save_user", args, "Kullanıcı hesabı kaydedildi.");
  };
  return (
    <Modal open={open} title={editing ? "Personel Düzenle" : "Yeni Personel"} onClose={onClose}>
      <Lead>Erişim yetkilerini ve hesap bilgilerini tanımlayın</Lead>
      <form className="space-y-4" onSubmit={submit}>
        <div className="grid sm:grid-cols-2 gap-4">
          <div>
            <label htmlFor="user-full-name" className={labelClass}>
              Ad Soyad
            </label>
            <input id="user-full-name" name="full_name" required className={inputClass} defaultValue={editing?.full_name ?? ""} />
          </div>
          <div>
            <label htmlFor="user-username" className={labelClass}>
              Kullanıcı Adı
            </label>
            <input id="user-username" name="username" required autoComplete="off" className={inputClass} defaultValue={editing?.username ?? ""} />
          </div>
          <div>
            <label htmlFor="user-password" className={labelClass}>
              Şifre
            </label>
            <input
              id="user-password"
              name="password"
              type="password"
              autoComplete="new-password"
              required={!editing}
              className={inputClass}
              placeholder={editing ? "••••••" : "Şifre girin"}
            />
          </div>
          <div>
            <label htmlFor="user-branch" className={labelClass}>
              Şube
            </label>
            <BranchSelect id="user-branch" branches={branches} preset={preset_branch(branches, editing?.branch_id)} />
          </div>
        </div>
        <fieldset>
          <legend className={labelClass}>Yetki Rolü</legend>
          <div className="grid grid-cols-2 gap-3">
            {ROLES.map((r) => (
              <label key={r.id} className="flex items-center gap-2 px-4 py-3 rounded-xl bg-secondary border border-border font-black text-sm cursor-pointer has-[:checked]:bg-primary has-[:checked]:text-white">
                <input type="radio" name="role_id" value={r.id} defaultChecked={r.id === preset_role} className="accent-white" />
                {r.label}
              </label>
            ))}
          </div>
        </fieldset>
        <SubmitButton saving={saving}>Kaydet</SubmitButton>
      </form>
    </Modal>
  );
}
