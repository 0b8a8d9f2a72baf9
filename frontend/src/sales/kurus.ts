// The counter keeps its money in whole kuruş, so what it shows is what the terminal charges and
// what the sale stores. An amount is rounded on its shortest decimal text, half away from zero:
// 1.005 is written "1.005" and gives 1.01, although the double below it is 1.00499…

// The amount in whole kuruş; a value beyond what a double holds exactly in kuruş is kept as it is.
export function to_kurus(amount: number): number {
  if (!Number.isFinite(amount)) return amount;
  const sign = amount < 0 ? -1 : 1;
  const text = Math.abs(amount).toString();
  // Exponent forms: below 1e-6 it rounds to nothing, from 1e21 it has no kuruş left to round.
  if (text.includes("e")) return text.includes("e-") ? 0 : sign * Math.abs(amount) * 100;
  const [whole, frac = ""] = text.split(".");
  const digits = (frac + "000").slice(0, 3);
  const k = Number(whole) * 100 + Number(digits.slice(0, 2)) + (digits[2] >= "5" ? 1 : 0);
  return k === 0 ? 0 : sign * k;
}

// The amount rounded to the kuruş.
export function round_kurus(amount: number): number {
  return from_kurus(to_kurus(amount));
}

export function from_kurus(k: number): number {
  return k / 100;
}

// The sum of amounts that are each whole kuruş, without a float's drift (0.1 + 0.2 is 0.3).
export function sum_kurus(amounts: readonly number[]): number {
  return from_kurus(amounts.reduce((s, a) => s + to_kurus(a), 0));
}
