import { Loader2 } from "lucide-react";
import type { ReactNode } from "react";

// The cancel and submit row that ends the screens' forms; the submit button spins and is
// disabled while the save runs.
export default function FormButtons({
  cancel,
  onCancel,
  saving,
  children,
  spanRow = false,
}: {
  cancel: string;
  onCancel: () => void;
  saving: boolean;
  children: ReactNode;
  spanRow?: boolean;
}) {
  return (
    <div className={(spanRow ? "col-span-2 " : "") + "flex justify-end gap-3 pt-2"}>
      <button type="button" className="px-6 py-3 rounded-xl bg-secondary font-black" onClick={onCancel}>
        {cancel}
      </button>
      <button type="submit" disabled={saving} className="px-6 py-3 rounded-xl bg-primary text-white font-black flex items-center gap-2 disabled:opacity-50">
        {saving && <Loader2 size={16} className="animate-spin" />}
        {children}
      </button>
    </div>
  );
}
