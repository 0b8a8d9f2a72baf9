// The counter keeps its money in whole kuruş, so what it shows is what the terminal charges and
// what the sale stores. An amount is rounded on its shortest decimal text, half away from zero:
// 1.005 is written "1.005" and gives 1.01, although the double below it is 1.00499…

// The number in whole units of 10^-places, rounded on its shortest text; a value beyond what a
// double holds exactly in those units is kept as it is.
function to_units(amount: number, places: number): number {
  if (!Number.isFinite(amount)) return amount;
  const sign = amount < 0 ? -1 : 1;
  const text = Math.abs(amount).toString();
  const scale = 10 ** places;
  // Exponent forms: below 1e-6 it rounds to nothing, from 1e21 it has nothing left to round.
  if (text.includes("e")) return text.includes("e-") ? 0 : sign * Math.abs(amount) * scale;
  const [whole, frac = ""] = text.split(".");
  const digits = frac.padEnd(places + 1, "0").slice(0, places + 1);
  const k = Number(whole) * scale + Number(digits.slice(0, places)) + (digits[places] >= "5" ? 1 : 0);
  return k === 0 ? 0 : sign * k;
}

// The amount in whole kuruş.
export function to_kurus(amount: number): number {
  return to_units(amount, 2);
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

// A basket line's quantity: whole thousandths (grams of a weighed good), rounded like money.
export function round_quantity(quantity: number): number {
  return to_units(quantity, 3) / 1000;
}

// A finite number exactly as its shortest text writes it: digits × 10^-exponent.
function decimal(x: number): { digits: bigint; exponent: number } {
  const m = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(x.toString());
  if (!m) throw new RangeError(`not a finite number: ${x}`);
  const frac = m[3] ?? "";
  let digits = BigInt(m[1] + m[2] + frac);
  let exponent = frac.length - Number(m[4] ?? 0);
  if (exponent < 0) {
    digits *= 10n ** BigInt(-exponent);
    exponent = 0;
  }
  return { digits, exponent };
}

// A line's total in whole kuruş, from integers: the quantity in thousandths, the unit price as
// written (whole kuruş, or more digits where it has them) and, for prices without VAT, the rate
// in hundredths of a percent. The exact product is rounded once, half away from zero; a double
// product would turn 1.89 × 18.50 = 34.965 into 34.96499… and lose the half kuruş.
export function line_total_kurus(quantity: number, price: number, vatRate: number | null = null): number {
  if (![quantity, price, vatRate ?? 0].every(Number.isFinite)) return quantity * price * (1 + (vatRate ?? 0) / 100) * 100;
  const p = decimal(price);
  let product = BigInt(to_units(quantity, 3)) * p.digits;
  let exponent = 3 + p.exponent;
  if (vatRate !== null) {
    // price × (1 + rate / 100) = price × (10^(e+2) + rate's digits) / 10^(e+2)
    const r = decimal(vatRate);
    product *= 10n ** BigInt(r.exponent + 2) + r.digits;
    exponent += r.exponent + 2;
  }
  if (exponent <= 2) return Number(product * 10n ** BigInt(2 - exponent));
  const unit = 10n ** BigInt(exponent - 2);
  const negative = product < 0n;
  const size = negative ? -product : product;
  const k = (size + unit / 2n) / unit;
  return Number(negative ? -k : k);
}
