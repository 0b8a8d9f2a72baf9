import { AnimatePresence, motion } from "framer-motion";
import { ArrowRight, Check, Copy, Rocket, ShieldAlert, ShieldCheck, Sparkles } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { error_text } from "./error_text";
import { invoke_command } from "./ipc";
import AmbientGlow from "./AmbientGlow";
import { make_recovery_key } from "./recovery_key";
import type { AppSettings } from "../common/app_settings";

const SLIDES = [
  {
    title: "Tarnik'ye Hoş Geldiniz",
    description:
      "İşletmenizi dijital çağın hızıyla yönetmek için en güçlü ortağınız burada. Stoktan finansa, her şey tek platformda.",
    icon: Sparkles,
    color: "text-primary",
    bg: "bg-primary/10",
  },
  {
    title: "Hız ve Verimlilik",
    description:
      "Saniyeler içinde satış yapın, anlık raporlar alın ve şubeler arası lojistiği parmaklarınızın ucundan yönetin.",
    icon: Rocket,
    color: "text-purple-500",
    bg: "bg-purple-500/10",
  },
  {
    title: "Güvenlik Her Şeydir",
    description:
      "Verileriniz yerel SQLite altyapısıyla 100% güvende. Şimdi sistem güvenliğiniz için kritik bir adım atacağız.",
    icon: ShieldCheck,
    color: "text-emerald-500",
    bg: "bg-emerald-500/10",
  },
];

const LABEL = "text-xs font-semibold text-gray-500 uppercase tracking-wider mb-2 block ml-1";
const INPUT =
  "w-full bg-black/40 border border-white/10 rounded-2xl px-5 py-4 text-white focus:outline-none focus:border-primary transition-colors";
const ICON_BUTTON = "p-2 hover:bg-white/10 rounded-lg transition-colors text-gray-400";

// The file name of a path; Linux paths use "/".
function file_name(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function copy_text(text: string): void {
  const fallback = () => {
    const area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    try {
      document.execCommand("copy");
    } finally {
      area.remove();
    }
  };
  if (navigator.clipboard?.writeText) navigator.clipboard.writeText(text).catch(fallback);
  else fallback();
}

export default function SetupWizard({ onComplete }: { onComplete: () => void }) {
  const [slide, setSlide] = useState(0);
  const [showSetup, setShowSetup] = useState(false);
  const [recoveryKey] = useState(make_recovery_key);
  const [adminName, setAdminName] = useState("admin");
  const [password, setPassword] = useState("");
  const [saving, setSaving] = useState(false);
  const [keyFilePath, setKeyFilePath] = useState("");
  const [copied, setCopied] = useState(false);
  // The finish must see a path saved by a press a moment earlier, before the re-render.
  const heldPath = useRef("");
  const timers = useRef<number[]>([]);

  useEffect(() => () => timers.current.forEach((t) => window.clearTimeout(t)), []);

  // A key file that could not be written is said at once, so nobody leaves the wizard
  // believing the key is saved; the finish goes on without the file.
  const saveKeyFile = async (during: "button" | "finish"): Promise<string | undefined> => {
    try {
      const path = await invoke_command<string>("save_reset_token_to_file", { token: recoveryKey });
      heldPath.current = path;
      setKeyFilePath(path);
      return path;
    } catch (error) {
      console.error("Save error:", error);
      window.alert(key_file_failed_text(error_text(error), during));
      return undefined;
    }
  };

  const copyKey = () => {
    copy_text(recoveryKey);
    setCopied(true);
    timers.current.push(window.setTimeout(() => setCopied(false), 2000));
  };

  const next = () => {
    if (slide < SLIDES.length - 1) setSlide(slide + 1);
    else setShowSetup(true);
  };

  const finish = async () => {
    // Sign-in needs a name and the recovery key resets only the password: a blank name would
    // lock the shop out for good.
    if (adminName.trim() === "") {
      window.alert(BLANK_NAME_TEXT);
      return;
    }
    if (password.length < 4) {
      window.alert("Lütfen en az 4 karakterli bir şifre belirleyin.");
      return;
    }
    setSaving(true);
    try {
      if (!heldPath.current) await saveKeyFile("finish");
      await invoke_command("save_user", {
        u: {
          id: "admin",
          username: adminName,
          password_hash: "",
          full_name: "Sistem Yöneticisi",
          role_id: "root",
          branch_id: "main",
          is_active: true,
        },
        password,
      });
      const settings = await invoke_command<AppSettings>("get_app_settings");
      await invoke_command("save_app_settings", {
        settings: { ...settings, recovery_token: recoveryKey, is_first_run: false },
      });
      onComplete();
    } catch (error) {
      console.error("Setup completion error:", error);
      window.alert("Kurulum tamamlanırken bir hata oluştu: " + error_text(error));
    } finally {
      setSaving(false);
    }
  };

  const current = SLIDES[slide];
  const SlideIcon = current.icon;

  return (
    <div className="fixed inset-0 z-[100] bg-[#0A0A0B] flex flex-col items-center justify-center overflow-hidden">
      <div className="absolute inset-0 overflow-hidden pointer-events-none">
        <AmbientGlow
          className="-top-[20%] -left-[10%] w-[60%] h-[60%]"
          color="color-mix(in oklab, var(--color-primary) 20%, transparent)"
          scale={1.2}
          opacity={[0.1, 0.2]}
          seconds={10}
        />
        <AmbientGlow
          className="-bottom-[20%] -right-[10%] w-[60%] h-[60%]"
          color="color-mix(in oklab, oklch(62.7% 0.265 303.9) 10%, transparent)"
          scale={1.3}
          opacity={[0.1, 0.15]}
          seconds={12}
          delay={1}
        />
      </div>
      <div className="relative z-10 w-full max-w-lg px-6">
        <AnimatePresence mode="wait">
          {!showSetup ? (
            <motion.div
              key="slides"
              className="text-center"
              initial={{ opacity: 0, y: 20 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -20 }}
            >
              <div className="mb-8 flex justify-center">
                <div className={`p-6 rounded-3xl ${current.bg}`}>
                  <SlideIcon className={`w-16 h-16 ${current.color}`} />
                </div>
              </div>
              <h1 className="text-4xl font-bold text-white mb-4 tracking-tight">{current.title}</h1>
              <p className="text-gray-400 text-lg leading-relaxed mb-12">{current.description}</p>
              {/* The same button goes on from slide to slide, so it keeps the focus: Enter walks
                  the slides. */}
              <button
                type="button"
                autoFocus
                onClick={next}
                className="w-full py-4 bg-white text-black rounded-2xl font-bold text-lg flex items-center justify-center gap-2 hover:bg-gray-100 transition-colors"
              >
                {slide < SLIDES.length - 1 ? "Devam Et" : "Kuruluma Başla"}
                <ArrowRight className="w-5 h-5" />
              </button>
            </motion.div>
          ) : (
            <motion.div
              key="setup"
              className="bg-zinc-900/50 border border-white/10 p-8 rounded-[32px]"
              initial={{ opacity: 0, scale: 0.95 }}
              animate={{ opacity: 1, scale: 1 }}
            >
              <div className="mb-6 text-center">
                <h2 className="text-2xl font-bold text-white mb-2">Güvenlik Yapılandırması</h2>
                <p className="text-gray-400 text-sm">Sistem yöneticisi bilgilerinizi belirleyin.</p>
              </div>
              <div className="space-y-4 mb-8">
                <div>
                  <label htmlFor="setup-admin-name" className={LABEL}>
                    Admin Kullanıcı Adı
                  </label>
                  <input
                    id="setup-admin-name"
                    type="text"
                    autoFocus
                    value={adminName}
                    onChange={(e) => setAdminName(e.target.value)}
                    className={INPUT}
                  />
                </div>
                <div>
                  <label htmlFor="setup-admin-password" className={LABEL}>
                    Admin Şifresi
                  </label>
                  <input
                    id="setup-admin-password"
                    type="password"
                    placeholder="Güçlü bir şifre girin"
                    value={password}
                    onChange={(e) => setPassword(e.target.value)}
                    className={INPUT}
                  />
                </div>
              </div>
              <div className="bg-primary/5 border border-primary/20 p-5 rounded-2xl mb-8">
                <div className="flex items-center justify-between mb-2">
                  <div className="flex items-center gap-2 text-primary">
                    <ShieldAlert className="w-4 h-4" />
                    <span className="text-xs font-bold uppercase tracking-widest">Kurtarma Anahtarı</span>
                  </div>
                  <div className="flex items-center gap-1">
                    <button
                      type="button"
                      title="Dosyaya Kaydet"
                      aria-label="Dosyaya Kaydet"
                      onClick={() => void saveKeyFile("button")}
                      className={ICON_BUTTON}
                    >
                      {keyFilePath ? <Check className="w-4 h-4 text-emerald-500" /> : <ArrowRight className="w-4 h-4" />}
                    </button>
                    <button type="button" aria-label="Kopyala" onClick={copyKey} className={ICON_BUTTON}>
                      {copied ? <Check className="w-4 h-4 text-emerald-500" /> : <Copy className="w-4 h-4" />}
                    </button>
                  </div>
                </div>
                <div
                  data-testid="recovery-key"
                  className="bg-black/40 rounded-xl p-4 text-center font-mono text-xl tracking-[0.2em] text-white border border-white/5"
                >
                  {recoveryKey}
                </div>
                {keyFilePath && (
                  <p className="text-[10px] text-emerald-500 mt-2 text-center">
                    Anahtar şuraya kaydedildi: {file_name(keyFilePath)}
                  </p>
                )}
              </div>
              <button
                type="button"
                disabled={saving}
                onClick={() => void finish()}
                className="w-full py-5 bg-primary text-white rounded-2xl font-bold text-lg hover:brightness-110 transition-all disabled:opacity-50"
              >
                {saving ? "Kaydediliyor..." : "Sistemi Başlat"}
              </button>
            </motion.div>
          )}
        </AnimatePresence>
        {!showSetup && (
          <div className="mt-12 flex justify-center gap-2">
            {SLIDES.map((s, i) => (
              <div
                key={s.title}
                data-testid="slide-dot"
                className={`h-1.5 rounded-full transition-all duration-300 ${i === slide ? "w-8 bg-primary" : "w-1.5 bg-white/10"}`}
              />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

export const BLANK_NAME_TEXT = "Lütfen bir yönetici kullanıcı adı belirleyin.";

export function key_file_failed_text(cause: string, during: "button" | "finish"): string {
  const head = "Kurtarma anahtarı dosyaya kaydedilemedi: " + cause;
  return during === "finish"
    ? head + "\nKurulum anahtar dosyası olmadan tamamlanacak; anahtarı şimdi bir yere not edin."
    : head + "\nAnahtarı kopyalayıp güvenli bir yere not edin.";
}
