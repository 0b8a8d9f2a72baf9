import { useCallback, useEffect, useState } from "react";
import { invoke_command } from "../shell/ipc";
import { keep_unchanged } from "./keep_unchanged";

// A list of records a screen reads from the native side, read again after each change. Each read
// keeps the objects of the records that did not change (common/keep_unchanged.ts), so memoised
// rows draw only what changed. `loading` holds until the first read ends, well or not; a failed
// read leaves the list as it was and goes to `failed` (keep it stable: a module-level function).
// Read on mounting unless `early` is false.
export function useRecords<T extends { id: string }>(command: string, failed: (err: unknown) => void, early = true) {
  const [list, setList] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);

  const load = useCallback(async () => {
    try {
      const next = await invoke_command<T[]>(command);
      setList((old) => keep_unchanged(old, next));
    } catch (err) {
      failed(err);
    } finally {
      setLoading(false);
    }
  }, [command, failed]);

  useEffect(() => {
    if (early) void load();
  }, [load, early]);

  return { list, loading, load };
}
