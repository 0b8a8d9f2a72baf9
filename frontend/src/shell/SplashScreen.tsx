import { motion } from "framer-motion";
import logo from "../assets/logo.png";

export default function SplashScreen() {
  return (
    <div
      data-testid="splash"
      className="fixed inset-0 z-[999] bg-[#0A0A0B] flex flex-col items-center justify-center overflow-hidden"
    >
      <div className="absolute inset-0 overflow-hidden pointer-events-none">
        <motion.div
          className="absolute -top-[20%] -left-[10%] w-[80%] h-[80%] bg-primary/15 rounded-full blur-[140px]"
          animate={{ scale: [1, 1.4, 1], opacity: [0.1, 0.25, 0.1] }}
          transition={{ duration: 12, repeat: Infinity }}
        />
        <motion.div
          className="absolute -bottom-[20%] -right-[10%] w-[80%] h-[80%] bg-blue-600/15 rounded-full blur-[140px]"
          animate={{ scale: [1, 1.5, 1], opacity: [0.1, 0.2, 0.1] }}
          transition={{ duration: 18, repeat: Infinity, delay: 3 }}
        />
      </div>
      <div className="relative z-10 flex flex-col items-center gap-16">
        <motion.div
          className="relative"
          initial={{ opacity: 0, scale: 0.7, y: 40 }}
          animate={{ opacity: 1, scale: 1, y: 0 }}
          transition={{ type: "spring", damping: 20, stiffness: 100, duration: 1.5, ease: [0.23, 1, 0.32, 1] }}
        >
          <div className="absolute inset-0 bg-primary/40 blur-[80px] rounded-full animate-pulse" />
          <motion.div
            className="relative z-10"
            animate={{ y: [0, -15, 0] }}
            transition={{ duration: 5, repeat: Infinity, ease: "easeInOut" }}
          >
            <img
              src={logo}
              alt="Tarnik Logo"
              className="w-[500px] h-[500px] object-contain filter drop-shadow-[0_0_50px_rgba(59,130,246,0.7)] brightness-125 scale-125"
            />
          </motion.div>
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
            <motion.div
              className="absolute top-0 bottom-0 w-1/2 bg-gradient-to-r from-transparent via-primary to-transparent"
              initial={{ left: "-100%" }}
              animate={{ left: "100%" }}
              transition={{ duration: 2.5, repeat: Infinity, ease: "easeInOut" }}
            />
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
