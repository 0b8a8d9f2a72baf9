// Amounts on the counter: "₺" and two decimals.
export const money = (n: number): string => "₺" + n.toFixed(2);
