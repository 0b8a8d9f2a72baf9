// A list read again after a save comes back as new objects. Keeping the old object of every
// record whose fields are all the same lets memoised rows skip the records that did not change.

function same_fields(a: object, b: object): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) {
    if (!Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k])) return false;
  }
  return true;
}

// The new list in its own order, holding the previous object where a record is unchanged; the
// previous list itself when nothing changed at all.
export function keep_unchanged<T extends { id: string }>(previous: readonly T[], next: readonly T[]): T[] {
  if (previous.length === 0) return next as T[];
  const old = new Map<string, T>();
  for (const r of previous) old.set(r.id, r);
  let changed = previous.length !== next.length;
  const out = next.map((r, i) => {
    const o = old.get(r.id);
    const kept = o !== undefined && same_fields(o, r) ? o : r;
    if (kept !== previous[i]) changed = true;
    return kept;
  });
  return changed ? out : (previous as T[]);
}
