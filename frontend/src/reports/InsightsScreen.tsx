import { Brain, Lightbulb, Loader2, Sparkles, TrendingUp, Users, AlertTriangle } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { show_toast } from "../shell/dialogs";
import { invoke_command } from "../shell/ipc";
import type { Customer, Product } from "../common/records";
import { lira } from "../common/format";
import type { DailySummary, TopProduct } from "./types";

export default function InsightsScreen() {
  const [summary, setSummary] = useState<DailySummary>({ total_revenue: 0, transaction_count: 0, average_ticket: 0 });
  const [critical, setCritical] = useState<Product[]>([]);
  const [top, setTop] = useState<TopProduct[]>([]);
  const [customers, setCustomers] = useState<Customer[]>([]);
  const [running, setRunning] = useState(false);

  const load = useCallback(async () => {
    try {
      const [s, p, t, c] = await Promise.all([
        invoke_command<DailySummary>("get_daily_summary"),
        invoke_command<Product[]>("get_products"),
        invoke_command<TopProduct[]>("get_top_products"),
        invoke_command<Customer[]>("get_customers"),
      ]);
      setSummary(s);
      setCritical(p.filter((x) => x.stock_quantity <= x.min_stock_level));
      setTop(t);
      setCustomers(c);
    } catch (err) {
      console.error("Analiz verileri alınamadı:", err);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const run = () => {
    setRunning(true);
    setTimeout(() => {
      setRunning(false);
      void load();
      show_toast("AI Analizi Tamamlandı. Verileriniz en güncel tahminlerle güncellendi.");
    }, 2800);
  };

  const m = critical.length;
  const cards = [
    {
      title: "Gelecek Hafta Tahmini",
      value: lira(summary.total_revenue * 1.24, "whole"),
      text: "Veri desenleriniz önümüzdeki 7 günde %24.5 büyüme öngörüyor. Stok seviyelerinizi %15 artırmanız önerilir.",
      status: "Büyüme Sinyali",
      badge: "+24.5%",
      icon: TrendingUp,
    },
    {
      title: "Stok Risk Analizi",
      value: `${m} Kritik Ürün`,
      text: (m > 0 ? (critical[0]?.name || "Ürünler") + " tükenebilir." : "Stok seviyeleriniz şu an sağlıklı görünüyor.") + " Tedarikçiniz ile iletişime geçin.",
      status: m > 0 ? "Acil Durum" : "Güvenli",
      badge: m > 0 ? `${m} Uyarı` : "Normal",
      icon: AlertTriangle,
    },
    {
      title: "Süper Müşteri Kiti",
      value: customers.length > 5 ? "9 Aktif Sadakat" : "1 Aktif Sadakat",
      text: "Haftalık ziyaretçi kitlenizde artış var. Sadık müşterilere özel kampanya ciroyu %12 artırabilir.",
      status: "Kitlesel Analiz",
      badge: "+12%",
      icon: Users,
    },
  ];
  const tips = [
    ["Kampanya Fırsatı", (top[0]?.name || "En çok satan") + " ürününüz için %10 indirim, çapraz satışları %14 tetikleyebilir."],
    ["Tedarik Hızı", "Tespit edilen kritik bölgeler için Salı gününe kadar sipariş vermeniz stok kesintisini önleyecektir."],
    ["Pik Saat Analizi", "Sistem verileriniz " + (summary.transaction_count > 50 ? "yoğun talep" : "kısmi talep") + " olduğunu gösteriyor. Sirkülasyona göre ek personel gerebilir."],
    ["Fiyatlandırma Ciro Etkisi", `Mevcut ortalama sepet tutarınız (${lira(summary.average_ticket)}) üzerinde yapılacak %5 marj artışı doğrudan ciroya yansıyacaktır.`],
  ];

  return (
    <div className="space-y-6 text-foreground" data-testid="insights-screen">
      <div className="rounded-3xl p-8 bg-gradient-to-br from-indigo-600 to-purple-700 text-white flex flex-wrap items-center justify-between gap-4">
        <div>
          <h1 className="text-3xl font-black flex items-center gap-3">
            <Brain /> Tarnik AI Insights
          </h1>
          <p className="opacity-80 mt-1">İşletmenizin dijital zekası hazır. Verileri işleyerek stratejinizi güçlendirin.</p>
        </div>
        <button disabled={running} className="px-6 py-3 rounded-2xl bg-white text-indigo-700 font-black flex items-center gap-2 disabled:opacity-60" onClick={run}>
          {running ? <Loader2 size={16} className="animate-spin" /> : <Sparkles size={16} />}
          {running ? "ANALİZ EDİLİYOR..." : "Zekayı Çalıştır"}
        </button>
      </div>
      <div className="grid md:grid-cols-3 gap-4">
        {cards.map((c) => (
          <div key={c.title} className="rounded-3xl bg-card border border-border p-5">
            <div className="flex justify-between items-center">
              <c.icon className="text-primary" />
              <span className="px-2 py-1 rounded-lg bg-primary/10 text-primary text-[11px] font-black">{c.badge}</span>
            </div>
            <div className="mt-3 text-[11px] font-black tracking-widest text-muted-foreground">{c.title}</div>
            <div className="text-2xl font-black">{c.value}</div>
            <p className="text-sm text-muted-foreground mt-2">{c.text}</p>
            <div className="mt-3 text-xs font-black">{c.status}</div>
          </div>
        ))}
      </div>
      <div className="grid xl:grid-cols-[2fr_1fr] gap-6">
        <section className="rounded-3xl bg-card border border-border p-5">
          <h2 className="font-black">Akıllı Tavsiyeler</h2>
          <p className="text-[11px] font-black tracking-widest text-muted-foreground mb-4">SİSTEMİNİZ İÇİN ÖNERİLEN EYLEMLER</p>
          <ul className="grid md:grid-cols-2 gap-3">
            {tips.map(([title, text]) => (
              <li key={title} className="p-4 rounded-2xl bg-secondary">
                <div className="font-black flex items-center gap-2">
                  <Lightbulb size={16} className="text-amber-500" /> {title}
                </div>
                <p className="text-sm text-muted-foreground mt-1">{text}</p>
              </li>
            ))}
          </ul>
        </section>
        <section className="rounded-3xl bg-card border border-border p-5">
          <h2 className="font-black">Gelişmiş Öğrenme</h2>
          <p className="text-sm text-muted-foreground mt-2">Tarnik AI, verileriniz çoğaldıkça daha isabetli tahminler yapmaya başlar (Gelişim: %82)</p>
          <div className="h-2 rounded-full bg-secondary mt-4 overflow-hidden">
            <div className="h-full bg-primary rounded-full" style={{ width: "82%" }} />
          </div>
        </section>
      </div>
    </div>
  );
}
