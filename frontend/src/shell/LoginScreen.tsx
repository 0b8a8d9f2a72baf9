import { ArrowRight, LoaderCircle, Lock, Megaphone, ShieldCheck, Sparkles, User } from "lucide-react";
import { type FormEvent, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { after_message, show_error, show_success } from "./dialogs";
import { error_text } from "./error_text";
import { invoke_command } from "./ipc";
import { useSessionStore } from "./session_store";

const ANNOUNCEMENTS = [
  {
    id: 1,
    title: "Tarnik v1.0 Yayında!",
    description: "Yeni nesil tarnik yönetim sistemi artık kullanıma hazır. Stok, CRM ve çok şubeli mimari ile tanışın.",
    tag: "YENİ",
    color: "bg-blue-500",
  },
  {
    id: 2,
    title: "NetGSM Entegrasyonu",
    description: "Ayarlar panelinden NetGSM bilgilerinizi girerek müşterilerinize toplu SMS gönderebilirsiniz.",
    tag: "ENTEGRASYON",
    color: "bg-purple-500",
  },
  {
    id: 3,
    title: "Çok Şubeli Yapı",
    description: "Artık birden fazla şubenizi tek bir panelden yönetebilir, şubeler arası transfer yapabilirsiniz.",
    tag: "ÖZELLİK",
    color: "bg-emerald-500",
  },
];

const LABEL = "block text-sm font-semibold mb-2";
const INPUT =
  "w-full pl-11 pr-4 py-3 rounded-xl border border-border bg-background text-foreground focus:outline-none focus:border-primary transition-colors";
// The grid cell of the password field, which the link "Şifremi Unuttum" shares: the third row,
// after the heading and the user name.
const PASSWORD_CELL = "row-start-3 col-start-1";
const SUBMIT =
  "w-full py-3.5 rounded-xl text-white font-bold tracking-wide flex items-center justify-center gap-2 shadow-lg transition-all hover:brightness-110 disabled:opacity-50 disabled:cursor-not-allowed";

function BrandPanel() {
  return (
    <div className="hidden lg:flex relative overflow-hidden bg-gradient-to-br from-blue-600 via-blue-700 to-indigo-800 text-white p-12 flex-col">
      <div className="absolute -top-24 -left-24 w-96 h-96 rounded-full bg-white/5" />
      <div className="absolute top-1/3 -right-32 w-[28rem] h-[28rem] rounded-full bg-white/5" />
      <div className="absolute -bottom-32 left-1/4 w-80 h-80 rounded-full bg-white/5" />
      <div className="relative z-10 flex flex-col h-full">
        <div className="flex items-center gap-3 mb-12">
          <div className="p-2.5 rounded-xl bg-white/15 backdrop-blur-sm">
            <Sparkles className="w-6 h-6" />
          </div>
          <div>
            <h2 className="text-2xl font-bold">Tarnik</h2>
            <p className="text-sm text-blue-100">Kurumsal Yönetim Platformu</p>
          </div>
        </div>
        <h3 className="text-5xl font-bold leading-tight mb-6">
          İşletmenizi
          <br />
          <span className="text-blue-200">Dijital Geleceğe</span>
          <br />
          Taşıyın.
        </h3>
        <p className="text-lg text-blue-100 mb-10 max-w-md">
          Satış, stok, müşteri ilişkileri ve şube yönetimini tek bir platformdan kontrol edin.
        </p>
        <div className="flex items-center gap-2 mb-4 text-sm font-semibold uppercase tracking-wider">
          <Megaphone className="w-4 h-4" />
          <span>Son Duyurular</span>
        </div>
        <div className="flex-1 overflow-y-auto space-y-3 pr-2">
          {ANNOUNCEMENTS.map((a) => (
            <div
              key={a.id}
              className="flex items-center gap-4 p-4 rounded-2xl bg-white/10 hover:bg-white/20 transition-colors cursor-pointer"
            >
              <div className="flex-1">
                <span className={`${a.color} text-[10px] font-bold uppercase px-2 py-0.5 rounded-md`}>{a.tag}</span>
                <h4 className="font-semibold mt-2">{a.title}</h4>
                <p className="text-sm text-blue-100">{a.description}</p>
              </div>
              <ArrowRight className="w-5 h-5 shrink-0" />
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

export default function LoginScreen() {
  const login = useSessionStore((s) => s.login);
  const isLoading = useSessionStore((s) => s.isLoading);
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [showReset, setShowReset] = useState(false);
  const [token, setToken] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [resetting, setResetting] = useState(false);
  const passwordField = useRef<HTMLInputElement>(null);

  const submitLogin = async (e: FormEvent) => {
    e.preventDefault();
    const ok = await login(username, password);
    if (ok) return;
    void show_error("Giriş Başarısız", "Kullanıcı adı veya şifre hatalı. Lütfen tekrar deneyin.");
    // The wrong password selected, so that the next one typed replaces it.
    after_message(() => {
      const field = passwordField.current;
      if (!field?.isConnected) return;
      field.focus();
      field.select();
    });
  };

  const submitReset = async (e: FormEvent) => {
    e.preventDefault();
    setResetting(true);
    try {
      const ok = await invoke_command<boolean>("reset_password_with_token", { token, newPasswordHash: newPassword });
      if (ok) {
        // The sign-in form is drawn, and its field focused, before the message opens: the
        // message hands the focus back to it when it closes.
        flushSync(() => {
          setShowReset(false);
          setToken("");
          setNewPassword("");
        });
        void show_success("Başarılı", "Şifreniz başarıyla sıfırlandı. Yeni şifrenizle giriş yapabilirsiniz.");
      } else {
        void show_error("Hata", "Girdiğiniz kurtarma kodu geçersiz.");
      }
    } catch (error) {
      void show_error("İşlem Hatası", error_text(error));
    } finally {
      setResetting(false);
    }
  };

  return (
    <div className="min-h-screen grid grid-cols-1 lg:grid-cols-2 bg-background text-foreground">
      <BrandPanel />
      <div className="flex items-center justify-center p-8">
        <div className="w-full max-w-md">
          {/* Keyed apart, so no element of one form is reused in the other: the cancel button
              would otherwise become the sign-in submit while its own click is handled. */}
          {!showReset ? (
            // "Şifremi Unuttum" comes after the submit button, so Tab goes from the password to the
            // check box and the submit button first; the grid draws it in the password's label row.
            // (The heading's mb-2 and the gap keep it 2rem above the user name.)
            <form key="login" onSubmit={(e) => void submitLogin(e)} className="grid gap-6">
              <div className="animate-in mb-2">
                <h1 className="text-3xl font-bold mb-2">Tekrar Hoş Geldiniz</h1>
                <p className="text-muted-foreground">Devam etmek için hesabınızla giriş yapın.</p>
              </div>
              <div>
                <label htmlFor="login-username" className={LABEL}>
                  Kullanıcı Adı
                </label>
                <div className="relative">
                  <User className="absolute left-4 top-1/2 -translate-y-1/2 w-4 h-4 text-muted-foreground" />
                  <input
                    id="login-username"
                    type="text"
                    // Mounted empty the form starts on the name, mounted again with a name typed
                    // (back from the reset form) on the password.
                    autoFocus={username === ""}
                    placeholder="admin"
                    required
                    value={username}
                    onChange={(e) => setUsername(e.target.value)}
                    className={INPUT}
                  />
                </div>
              </div>
              <div className={PASSWORD_CELL}>
                <label htmlFor="login-password" className={`${LABEL} w-fit`}>
                  Şifre
                </label>
                <div className="relative">
                  <Lock className="absolute left-4 top-1/2 -translate-y-1/2 w-4 h-4 text-muted-foreground" />
                  <input
                    id="login-password"
                    ref={passwordField}
                    type="password"
                    autoFocus={username !== ""}
                    placeholder="••••••••"
                    required
                    value={password}
                    onChange={(e) => setPassword(e.target.value)}
                    className={INPUT}
                  />
                </div>
              </div>
              <div className="flex items-center gap-2">
                <input id="remember" type="checkbox" className="w-4 h-4 rounded" />
                <label htmlFor="remember" className="text-sm text-muted-foreground">
                  Beni hatırla
                </label>
              </div>
              <button
                type="submit"
                disabled={isLoading}
                className={SUBMIT}
                style={{ backgroundColor: "var(--color-primary)" }}
              >
                {isLoading ? (
                  <>
                    <LoaderCircle className="w-5 h-5 animate-spin" />
                    GİRİŞ YAPILIYOR...
                  </>
                ) : (
                  <>
                    SİSTEME GİRİŞ YAP
                    <ArrowRight className="w-5 h-5" />
                  </>
                )}
              </button>
              <button
                type="button"
                onClick={() => setShowReset(true)}
                className={`${PASSWORD_CELL} justify-self-end self-start text-sm font-medium text-primary hover:underline`}
              >
                Şifremi Unuttum
              </button>
            </form>
          ) : (
            <form key="reset" onSubmit={(e) => void submitReset(e)} className="space-y-6 animate-in">
              <div className="mb-8">
                <h1 className="text-3xl font-bold mb-2">Şifre Sıfırlama</h1>
                <p className="text-muted-foreground">Kurtarma kodunuzu girerek şifrenizi yenileyin.</p>
              </div>
              <div>
                <label htmlFor="reset-token" className={LABEL}>
                  Kurtarma Kodu (Token)
                </label>
                <div className="relative">
                  <ShieldCheck className="absolute left-4 top-1/2 -translate-y-1/2 w-4 h-4 text-muted-foreground" />
                  <input
                    id="reset-token"
                    type="text"
                    autoFocus
                    placeholder="XXXX-XXXX-XXXX-XXXX"
                    required
                    value={token}
                    onChange={(e) => setToken(e.target.value)}
                    className={`${INPUT} font-mono tracking-widest`}
                  />
                </div>
              </div>
              <div>
                <label htmlFor="reset-password" className={LABEL}>
                  Yeni Şifre
                </label>
                <div className="relative">
                  <Lock className="absolute left-4 top-1/2 -translate-y-1/2 w-4 h-4 text-muted-foreground" />
                  <input
                    id="reset-password"
                    type="password"
                    placeholder="••••••••"
                    required
                    value={newPassword}
                    onChange={(e) => setNewPassword(e.target.value)}
                    className={INPUT}
                  />
                </div>
              </div>
              <button
                type="submit"
                disabled={resetting}
                className={SUBMIT}
                style={{ backgroundColor: "var(--color-primary)" }}
              >
                {resetting ? <LoaderCircle className="w-5 h-5 animate-spin" /> : "ŞİFREYİ SIFIRLA"}
              </button>
              <button
                type="button"
                onClick={() => setShowReset(false)}
                className="w-full py-2 text-sm font-semibold text-muted-foreground hover:text-foreground transition-colors"
              >
                İPTAL VE GİRİŞE DÖN
              </button>
            </form>
          )}
          <p className="mt-10 text-center text-[10px] uppercase tracking-widest text-muted-foreground opacity-60">
            v1.0.0 Alpha • Secure Node Connected
          </p>
        </div>
      </div>
    </div>
  );
}
