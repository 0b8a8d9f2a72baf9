import { load_products } from "../common/product_list";

// What a sale's line needs of its product: the lines carry their names, the units only the
// catalogue holds.
export interface LineProduct {
  name: string;
  unit: string;
}

// The products the sale detail dialog has looked up, kept while the reports screen is open. The
// whole catalogue is read only for a product never looked up before (on the first sale opened,
// or a product made since); a product the catalogue lacks (deleted) is remembered as missing, so
// opening its sale again reads nothing. One read at a time: a second sale opened while it runs
// waits for it.
export class ProductLookup {
  private known = new Map<string, LineProduct | null>();
  private reading: Promise<void> | null = null;

  // The product, null where the catalogue has none, undefined while it has not been looked up.
  product(id: string): LineProduct | null | undefined {
    return this.known.get(id);
  }

  // True when every one of these products has been looked up, with no read needed.
  has_all(ids: readonly string[]): boolean {
    return ids.every((id) => this.known.has(id));
  }

  // Looks up the products of `ids` not looked up yet; a failed read looks up nothing (the next
  // open tries again).
  async look_up(ids: readonly string[]): Promise<void> {
    while (!this.has_all(ids)) {
      if (this.reading) {
        await this.reading;
        continue;
      }
      this.reading = this.read(ids).finally(() => (this.reading = null));
      await this.reading;
    }
  }

  private async read(asked: readonly string[]): Promise<void> {
    const products = await load_products();
    for (const p of products) this.known.set(p.id, { name: p.name, unit: p.unit });
    for (const id of asked) if (!this.known.has(id)) this.known.set(id, null);
  }
}
