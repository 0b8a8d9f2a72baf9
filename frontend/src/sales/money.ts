// Amounts on the counter: "₺" and two decimals, through the one money formatter.
import { lira } from "../common/format";

export const money = (n: number): string => lira(n);
