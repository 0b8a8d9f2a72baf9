// The codes a keyboard-wedge scanner typed while the counter cannot enter them yet (a message or a
// question shows, a look-up or a payment is under way). Which keys type a code is the keyboard's
// (shell/key_rules.ts). Nothing here depends on timing: a scan is characters followed by Enter.

export interface KeptCode<M> {
  code: string;
  // What the scale read as the code's Enter came.
  moment: M;
}

// The codes scanned while they could not be entered, in the order scanned, and the characters of
// the scan still being typed. An Enter belongs to a scan when characters came since the last
// Enter, Escape or Tab.
export class KeptCodes<M> {
  partial = "";
  readonly codes: KeptCode<M>[] = [];

  get scanning(): boolean {
    return this.partial !== "";
  }

  type(ch: string): void {
    this.partial += ch;
  }

  // Backspace while it is typed.
  erase(): void {
    this.partial = this.partial.slice(0, -1);
  }

  // The code being typed came here mid-code with these characters already typed elsewhere.
  take_over(text: string): void {
    this.partial = text + this.partial;
  }

  // An Enter: answers whether it ended a scan, whose code is then kept.
  end(moment: M): boolean {
    if (!this.scanning) return false;
    this.codes.push({ code: this.partial, moment });
    this.partial = "";
    return true;
  }

  // Escape or Tab: the characters typed since are no code.
  reset(): void {
    this.partial = "";
  }

  take(): KeptCode<M> | undefined {
    return this.codes.shift();
  }

  // A code taken that could not be entered after all waits first again.
  put_back(c: KeptCode<M>): void {
    this.codes.unshift(c);
  }

  take_partial(): string {
    const p = this.partial;
    this.partial = "";
    return p;
  }

  // Forgets everything; answers how many codes were dropped.
  clear(): number {
    const n = this.codes.length;
    this.codes.length = 0;
    this.partial = "";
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
