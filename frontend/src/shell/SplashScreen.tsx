import { motion } from "framer-motion";
import logo from "../assets/logo.png";
import AmbientGlow from "./AmbientGlow";

// Busy while the start-up still runs; after it, the splash stands out its time.
export default function SplashScreen({ starting = false }: { starting?: boolean }) {
  return (
    <div
      data-testid="splash"
      aria-busy={starting}
      className="fixed inset-0 z-[999] bg-[#0A0A0B] flex flex-col items-center justify-center overflow-hidden"
    >
      <div className="absolute inset-0 overflow-hidden pointer-events-none">
        <AmbientGlow
          className="-top-[20%] -left-[10%] w-[80%] h-[80%]"
          color="color-mix(in oklab, var(--color-primary) 15%, transparent)"
          scale={1.4}
          opacity={[0.1, 0.25]}
          seconds={12}
        />
        <AmbientGlow
          className="-bottom-[20%] -right-[10%] w-[80%] h-[80%]"
          color="color-mix(in oklab, oklch(54.6% 0.245 262.881) 15%, transparent)"
          scale={1.5}
          opacity={[0.1, 0.2]}
          seconds={18}
          delay={3}
        />
      </div>
      <div className="relative z-10 flex flex-col items-center gap-16">
        <motion.div
          className="relative"
          initial={{ opacity: 0, scale: 0.7, y: 40 }}
          animate={{ opacity: 1, scale: 1, y: 0 }}
          transition={{ type: "spring", damping: 20, stiffness: 100, duration: 1.5, ease: [0.23, 1, 0.32, 1] }}
        >
          <AmbientGlow
            className="-inset-[30%]"
            color="color-mix(in oklab, var(--color-primary) 40%, transparent)"
            scale={1}
            opacity={[1, 0.5]}
            seconds={2}
            rate={4}
          />
          <div className="logo-float relative z-10">
            <img
              src={logo}
              alt="Tarnik Logo"
              className="w-[500px] h-[500px] object-contain filter drop-shadow-[0_0_50px_rgba(59,130,246,0.7)] brightness-125 scale-125"
            />
          </div>
        </motion.div>
        <div className="flex flex-col items-center gap-6">
          <motion.div
            className="flex flex-col items-center"
            initial={{ opacity: 0, y: 10 }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ delay: 0.8 }}
          >
            <h1 className="text-4xl font-black tracking-[0.4em] text-white uppercase mb-1">
              Tarnik<span className="text-primary">ERP</span>
            </h1>
            <div className="h-px w-32 bg-gradient-to-r from-transparent via-primary/50 to-transparent" />
          </motion.div>
          <div className="w-64 h-1.5 bg-white/5 rounded-full overflow-hidden relative">
            <div className="loading-sweep absolute top-0 bottom-0 left-0 w-1/2 bg-gradient-to-r from-transparent via-primary to-transparent" />
          </div>
          <motion.p
            className="text-[12px] font-black text-gray-400 uppercase tracking-[0.4em] animate-pulse"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            transition={{ delay: 1.2 }}
          >
            Sistem Hazırlanıyor
          </motion.p>
        </div>
      </div>
    </div>
  );
}
