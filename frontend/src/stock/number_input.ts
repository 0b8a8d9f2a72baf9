import { lira } from "../common/format";

export { number_of } from "../common/format";

export const tr_money = (n: number) => lira(n, "tr2");
