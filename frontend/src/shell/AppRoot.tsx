import { useEffect, useRef, useState } from "react";
import logo from "../assets/logo.png";
import { invoke_command } from "./ipc";

type Status = { kind: "waiting" } | { kind: "ok"; text: string } | { kind: "error"; text: string };

// Stand-in root until the start-up screens exist: asks the native side for the store's status
// once and shows the answer.
export default function AppRoot() {
  const [status, setStatus] = useState<Status>({ kind: "waiting" });
  const asked = useRef(false);

  useEffect(() => {
    // Strict mode runs effects twice in development; the store is asked only once.
    if (asked.current) return;
    asked.current = true;
    invoke_command<string>("get_db_status").then(
      (text) => setStatus({ kind: "ok", text: String(text) }),
      (error: unknown) => setStatus({ kind: "error", text: String(error) }),
    );
  }, []);

  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-6 bg-background p-10 text-foreground">
      {/* The logo is lettered for a dark ground, as on the splash and the sidebar. */}
      <div className="rounded-3xl bg-slate-900 px-8 py-4">
        <img src={logo} alt="Tarnik" className="w-72" />
      </div>
      <section className="glass animate-in px-8 py-6 text-center" aria-live="polite">
        {status.kind === "waiting" && <p className="text-muted-foreground">Veritabanı durumu soruluyor…</p>}
        {status.kind === "ok" && (
          <p>
            <span className="text-muted-foreground">Veritabanı durumu: </span>
            <span data-testid="db-status">{status.text}</span>
          </p>
        )}
        {status.kind === "error" && (
          <p className="text-destructive">
            <span>Veritabanı hatası: </span>
            <span data-testid="db-error">{status.text}</span>
          </p>
        )}
      </section>
    </main>
  );
}
