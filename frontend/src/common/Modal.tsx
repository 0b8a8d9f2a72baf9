import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useModalDialog } from "./use_modal_dialog";

interface ModalProps {
  open: boolean;
  title: string;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
  // Off while the dialog's work must not be left (its close button is then disabled and Escape
  // does nothing).
  closable?: boolean;
  // Where the focus goes on closing when the element that opened the dialog is gone.
  fallbackFocus?: () => void;
}

// The frame the screens' dialogs share, a modal dialog for the keyboard (use_modal_dialog.ts);
// closing only hides it.
export default function Modal(props: ModalProps) {
  return props.open ? <ModalFrame {...props} /> : null;
}

function ModalFrame({ title, onClose, children, wide = false, closable = true, fallbackFocus }: ModalProps) {
  const dialog = useModalDialog(true, onClose, { closable, fallbackFocus });
  return (
    <div className="fixed inset-0 z-50 bg-black/60 backdrop-blur-sm flex items-center justify-center p-4">
      <div
        {...dialog.props}
        className={"w-full max-h-[92vh] overflow-y-auto rounded-3xl bg-card text-foreground border border-border shadow-2xl outline-none " + (wide ? "max-w-5xl" : "max-w-2xl")}
      >
        <div className="flex items-center justify-between px-6 py-4 border-b border-border">
          <h2 id={dialog.titleId} className="text-lg font-black">
            {title}
          </h2>
          <button type="button" aria-label="Kapat" className="p-2 rounded-xl hover:bg-secondary disabled:opacity-40" disabled={!closable} onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="p-6" data-dialog-body>
          {children}
        </div>
      </div>
    </div>
  );
}

export const inputClass =
  "w-full px-4 py-3 rounded-xl bg-secondary border border-border outline-none focus:ring-2 focus:ring-primary text-sm font-medium";
export const labelClass = "block text-[11px] font-black tracking-widest text-muted-foreground mb-1";
