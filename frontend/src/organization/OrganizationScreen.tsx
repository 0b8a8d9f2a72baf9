import { Building2, MapPin, Pencil, Phone, Plus, Trash2, UserPlus, Users, Warehouse as WarehouseIcon } from "lucide-react";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { ask_confirm, show_error, show_success } from "../shell/dialogs";
import { error_text } from "../shell/error_text";
import { invoke_command } from "../shell/ipc";
import { BranchForm, UserForm, WarehouseForm } from "./OrgForms";
import { branch_name, count_line, role_badge, user_initials, type Branch, type User, type Warehouse } from "./org_logic";

type Tab = "branches" | "warehouses" | "users";

const TABS: { id: Tab; label: string }[] = [
  { id: "branches", label: "Şubeler" },
  { id: "warehouses", label: "Depolar" },
  { id: "users", label: "Personel" },
];

// Which form is open, with the record it edits (null for a new one).
type OpenForm = { kind: "branch"; record: Branch | null } | { kind: "warehouse"; record: Warehouse | null } | { kind: "user"; record: User | null } | null;

function RowActions({ onEdit, onDelete }: { onEdit: () => void; onDelete: () => void }) {
  return (
    <div className="flex gap-1">
      <button aria-label="Düzenle" title="Düzenle" className="p-2 rounded-lg hover:bg-secondary" onClick={onEdit}>
        <Pencil size={16} />
      </button>
      <button aria-label="Sil" title="Sil" className="p-2 rounded-lg hover:bg-red-500/10 text-red-500" onClick={onDelete}>
        <Trash2 size={16} />
      </button>
    </div>
  );
}

function AddTile({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      className="min-h-40 rounded-3xl border-2 border-dashed border-border hover:border-primary hover:text-primary text-muted-foreground flex flex-col items-center justify-center gap-2 font-black text-sm transition-colors"
      onClick={onClick}
    >
      <Plus size={24} />
      {label}
    </button>
  );
}

function Card({ testId, children }: { testId: string; children: ReactNode }) {
  return (
    <div className="rounded-3xl bg-card border border-border p-5 shadow-sm space-y-3" data-testid={testId}>
      {children}
    </div>
  );
}

export default function OrganizationScreen() {
  const [branches, setBranches] = useState<Branch[]>([]);
  const [users, setUsers] = useState<User[]>([]);
  const [warehouses, setWarehouses] = useState<Warehouse[]>([]);
  const [loading, setLoading] = useState(true);
  const [tab, setTab] = useState<Tab>("branches");
  const [form, setForm] = useState<OpenForm>(null);

  // The three lists are taken together; when one fails all keep what they held.
  const load = useCallback(async () => {
    try {
      const [b, u, w] = await Promise.all([
        invoke_command<Branch[]>("get_branches"),
        invoke_command<User[]>("get_users"),
        invoke_command<Warehouse[]>("get_warehouses"),
      ]);
      setBranches(b);
      setUsers(u);
      setWarehouses(w);
    } catch (err) {
      console.error("Organizasyon verileri alınamadı:", err);
      void show_error("Sistem Hatası", "Organizasyon verileri alınamadı.");
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const reload = () => void load();
  const close = () => setForm(null);

  // Asks, runs the delete and reports; `failure` replaces the native text where one is given.
  const remove = async (title: string, text: string, command: string, id: string, done: string, failure?: string) => {
    const r = await ask_confirm(title, text, "Evet, Sil");
    if (!r.isConfirmed) return;
    try {
      await invoke_command(command, { id });
      void show_success("Başarılı", done);
      await load();
    } catch (err) {
      void show_error("Hata", failure ?? error_text(err));
    }
  };

  const removeBranch = (b: Branch) =>
    void remove(
      "Şubeyi Sil",
      `"${b.name}" isimli şubeyi silmek istediğinize emin misiniz? Bu işlem geri alınamaz.`,
      "delete_branch",
      b.id,
      "Şube silindi.",
      "Şube silinemedi. Bu şubeye bağlı personeller veya ürünler olabilir.",
    );
  const removeWarehouse = (w: Warehouse) =>
    void remove("Depoyu Sil", `"${w.name}" isimli depoyu silmek istediğinize emin misiniz?`, "delete_warehouse", w.id, "Depo silindi.");
  const removeUser = (u: User) =>
    void remove("Kullanıcıyı Sil", `"${u.full_name}" kullanıcısını silmek istediğinize emin misiniz?`, "delete_user", u.id, "Kullanıcı silindi.");

  return (
    <div className="space-y-6 text-foreground" data-testid="organization-screen">
      <div>
        <h1 className="text-3xl font-black">Organizasyon Yapısı</h1>
        <p className="text-muted-foreground text-sm">Şube, Depo ve Personel yönetimi</p>
      </div>

      <div role="tablist" className="inline-flex gap-1 p-1 rounded-2xl bg-secondary">
        {TABS.map((t) => (
          <button
            key={t.id}
            role="tab"
            aria-selected={tab === t.id}
            className={"px-5 py-2 rounded-xl text-sm font-black transition-colors " + (tab === t.id ? "bg-card shadow-sm text-primary" : "text-muted-foreground hover:text-foreground")}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>

      {loading ? (
        <div className="py-16 text-center text-muted-foreground font-bold">Veriler Yükleniyor...</div>
      ) : (
        <>
          {tab === "branches" && (
            <div className="grid sm:grid-cols-2 xl:grid-cols-3 gap-4">
              {branches.map((b) => (
                <Card key={b.id} testId="branch-card">
                  <div className="flex items-start justify-between gap-3">
                    <div className="flex items-center gap-3">
                      <div className="w-11 h-11 rounded-2xl bg-primary/10 text-primary flex items-center justify-center">
                        <Building2 size={20} />
                      </div>
                      <h3 className="font-black text-lg">{b.name}</h3>
                    </div>
                    <RowActions onEdit={() => setForm({ kind: "branch", record: b })} onDelete={() => removeBranch(b)} />
                  </div>
                  <div className="text-sm text-muted-foreground flex items-start gap-2">
                    <MapPin size={14} className="mt-0.5 shrink-0" />
                    <span>{b.address || "Adres tanımlanmamış"}</span>
                  </div>
                  <div className="text-sm text-muted-foreground flex items-center gap-2">
                    <Phone size={14} className="shrink-0" />
                    <span>{b.phone || "---"}</span>
                  </div>
                  <div className="pt-3 border-t border-border text-xs font-black tracking-wide">{count_line(b, users, warehouses)}</div>
                </Card>
              ))}
              <AddTile label="Yeni Şube Ekle" onClick={() => setForm({ kind: "branch", record: null })} />
            </div>
          )}

          {tab === "warehouses" && (
            <div className="grid sm:grid-cols-2 xl:grid-cols-3 gap-4">
              {warehouses.map((w) => (
                <Card key={w.id} testId="warehouse-card">
                  <div className="flex items-start justify-between gap-3">
                    <div className="flex items-center gap-3">
                      <div className="w-11 h-11 rounded-2xl bg-amber-500/10 text-amber-500 flex items-center justify-center">
                        <WarehouseIcon size={20} />
                      </div>
                      <div>
                        <h3 className="font-black text-lg">{w.name}</h3>
                        <div className="text-xs font-bold text-primary">{branch_name(branches, w.branch_id, "Bilinmeyen Şube")}</div>
                      </div>
                    </div>
                    <RowActions onEdit={() => setForm({ kind: "warehouse", record: w })} onDelete={() => removeWarehouse(w)} />
                  </div>
                  <div className="text-sm text-muted-foreground flex items-start gap-2">
                    <MapPin size={14} className="mt-0.5 shrink-0" />
                    <span>{w.location || "Lokasyon belirtilmemiş"}</span>
                  </div>
                </Card>
              ))}
              <AddTile label="Yeni Depo Ekle" onClick={() => setForm({ kind: "warehouse", record: null })} />
            </div>
          )}

          {tab === "users" && (
            <section className="rounded-3xl bg-card border border-border overflow-hidden">
              <div className="flex flex-wrap items-center justify-between gap-3 p-5 border-b border-border">
                <div className="flex items-center gap-3">
                  <Users size={20} className="text-primary" />
                  <div>
                    <h2 className="font-black text-lg">Personel Listesi</h2>
                    <p className="text-sm text-muted-foreground">Tüm şubelerdeki kayıtlı personeller</p>
                  </div>
                </div>
                <button className="px-5 py-3 rounded-2xl bg-primary text-white font-black text-sm flex items-center gap-2" onClick={() => setForm({ kind: "user", record: null })}>
                  <UserPlus size={16} /> Yeni Personel Ekle
                </button>
              </div>
              <ul>
                {users.map((u) => (
                  <li key={u.id} className="flex items-center gap-4 px-5 py-4 border-t border-border first:border-t-0" data-testid="user-row">
                    <div className="w-11 h-11 rounded-2xl bg-primary/10 text-primary flex items-center justify-center font-black" aria-hidden="true">
                      {user_initials(u.full_name)}
                    </div>
                    <div className="flex-1 min-w-0">
                      <div className="font-black truncate">{u.full_name}</div>
                      <div className="text-xs text-muted-foreground">
                        @{u.username} · {branch_name(branches, u.branch_id, "Genel")}
                      </div>
                    </div>
                    <span className={"px-3 py-1 rounded-lg text-[11px] font-black " + (u.role_id === "root" ? "bg-purple-500/10 text-purple-500" : "bg-secondary text-muted-foreground")}>
                      {role_badge(u.role_id)}
                    </span>
                    <RowActions onEdit={() => setForm({ kind: "user", record: u })} onDelete={() => removeUser(u)} />
                  </li>
                ))}
              </ul>
            </section>
          )}
        </>
      )}

      <BranchForm open={form?.kind === "branch"} editing={form?.kind === "branch" ? form.record : null} onClose={close} onSaved={reload} />
      <WarehouseForm open={form?.kind === "warehouse"} editing={form?.kind === "warehouse" ? form.record : null} branches={branches} onClose={close} onSaved={reload} />
      <UserForm open={form?.kind === "user"} editing={form?.kind === "user" ? form.record : null} branches={branches} onClose={close} onSaved={reload} />
    </div>
  );
}
