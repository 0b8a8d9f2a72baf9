import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { tr_number } from "../common/format";
import Modal from "../common/Modal";
import { invoke_command } from "../shell/ipc";
import { history_label, long_date, type Personnel, type PersonnelPayment } from "./personnel_logic";

export default function PaymentHistoryDialog({ open, personnel, onClose }: { open: boolean; personnel: Personnel | null; onClose: () => void }) {
  const [payments, setPayments] = useState<PersonnelPayment[]>([]);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (!open || !personnel) return;
    let current = true;
    setPayments([]);
    setLoading(true);
    invoke_command<PersonnelPayment[]>("get_personnel_payments", { personnelId: personnel.id })
      .then((list) => {
        if (current) setPayments(list);
      })
      .catch((err) => console.error("Ödeme geçmişi alınamadı:", err))
      .finally(() => {
        if (current) setLoading(false);
      });
    // A later opening for another employee must not receive this answer.
    return () => {
      current = false;
    };
  }, [open, personnel]);

  if (!personnel) return null;

  return (
    <Modal open={open} title={"Ödeme Geçmişi: " + personnel.full_name} onClose={onClose}>
      {loading ? (
        <div className="py-12 flex justify-center text-muted-foreground" aria-label="Yükleniyor">
          <Loader2 size={28} className="animate-spin" />
        </div>
      ) : payments.length === 0 ? (
        <p className="py-12 text-center text-muted-foreground font-bold">Henüz ödeme kaydı bulunmuyor.</p>
      ) : (
        <ul className="space-y-3">
          {payments.map((p) => (
            <li key={p.id} data-testid="payment-row" className="rounded-2xl border border-border bg-background p-4 flex items-start justify-between gap-4">
              <div>
                <div className="font-black">{history_label(p.kind)}</div>
                <div className="text-xs text-muted-foreground">{long_date(p.created_at)}</div>
                {p.notes && <div className="text-sm mt-1">{p.notes}</div>}
              </div>
              <div className="font-black tabular-nums text-emerald-600">{"₺" + tr_number(p.amount)}</div>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
