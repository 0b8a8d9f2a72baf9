// The codes a keyboard-wedge scanner typed while the counter cannot enter them yet (a message or a
// question shows, a look-up or a payment is under way). Which keys type a code is the keyboard's
// (shell/key_rules.ts). Nothing here depends on timing: a scan is characters followed by Enter.

export interface KeptCode<M> {
  code: string;
  // What the scale read as the code's Enter came.
  moment: M;
}

// The codes scanned while they could not be entered, in the order scanned. The code still being
// typed is the keyboard's (shell/keyboard.ts) until its Enter keeps it here.
export class KeptCodes<M> {
  readonly codes: KeptCode<M>[] = [];

  keep(code: string, moment: M): void {
    this.codes.push({ code, moment });
  }

  take(): KeptCode<M> | undefined {
    return this.codes.shift();
  }

  // A code taken that could not be entered after all waits first again.
  put_back(c: KeptCode<M>): void {
    this.codes.unshift(c);
  }

  // Forgets them all; answers how many were dropped.
  clear(): number {
    const n = this.codes.length;
    this.codes.length = 0;
    return n;
  }
}

// What the field holds after `typed` arrives: a code the field holds wholly selected is replaced,
// else the characters go at its end.
export function typed_text(value: string, selectionStart: number | null, selectionEnd: number | null, typed: string): string {
  const all = value !== "" && selectionStart === 0 && selectionEnd === value.length;
  return all ? typed : value + typed;
}

// The code being typed while it is kept, shown with the count (the field shows its old text).
export function typing_note(typing: string): string | null {
  return typing !== "" ? `Yazılan barkod: ${typing}` : null;
}

function with_typing(note: string | null, typing: string): string | null {
  const t = typing_note(typing);
  return note && t ? `${note} ${t}` : (note ?? t);
}

export function waiting_note(n: number, typing = ""): string | null {
  return with_typing(n > 0 ? `${n} barkod bekliyor; pencere kapanınca eklenecek.` : null, typing);
}

// The same on the payment's status while it runs, and at the counter while the codes wait behind
// one whose look-up failed.
export function paying_note(n: number, typing = ""): string | null {
  return with_typing(n > 0 ? `${n} barkod bekliyor; ödeme bitince eklenecek.` : null, typing);
}

export function retry_note(n: number, typing = ""): string | null {
  return with_typing(n > 0 ? `${n} barkod bekliyor; barkod alanında Enter ile eklenecek.` : null, typing);
}
