export default function StartupErrorPage({ error }: { error: string }) {
  return (
    <div className="flex flex-col items-center justify-center h-screen bg-red-950 text-white p-10 text-center">
      <h1 className="text-2xl font-bold mb-4">Uygulama Başlatılamadı</h1>
      <div data-testid="startup-error" className="bg-black/20 p-4 rounded-lg font-mono text-sm mb-6">
        {error}
      </div>
      <button
        type="button"
        onClick={() => window.location.reload()}
        className="px-6 py-2 bg-white text-red-900 rounded-xl font-bold"
      >
        Tekrar Dene
      </button>
    </div>
  );
}
