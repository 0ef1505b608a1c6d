import type { Counter } from "../tests/support/counter";

export const LINES_PER_SALE = 5;

/** Stores the sales of these numbers, a minute apart; every tenth has a refund. */
export function storeSales(counter: Counter, first: number, last: number) {
  const line = { productId: "product-1", name: "Milk", quantity: 2, unitPrice: 290 };
  const receipt = JSON.stringify({ items: Array(LINES_PER_SALE).fill(line) });
  const refund = JSON.stringify({ items: [{ ...line, returnQuantity: 1, refundAmount: 290 }] });
  counter.query(`
    BEGIN;
    CREATE TEMP TABLE numbers AS SELECT value AS n, hex(randomblob(16)) AS id FROM generate_series(${first}, ${last});
    INSERT INTO sales(id,idempotency_key,payment_method,subtotal,grand_total,receipt_json,sync_state,completed_at)
      SELECT id, id, 'CASH', 2900, 2900, '${receipt}', 'SYNCED', datetime('2026-01-01', n||' minutes') FROM numbers;
    INSERT INTO sale_items(id,sale_id,product_id,product_name,quantity,unit_price,final_unit_price,line_total)
      SELECT id||value, id, 'product-'||value, 'Milk', 2, 290, 290, 580
      FROM numbers CROSS JOIN generate_series(1, ${LINES_PER_SALE});
    INSERT INTO returns_refunds(id,sale_id,total_amount,payload_json)
      SELECT id, id, 290, '${refund}' FROM numbers WHERE n % 10 = 0;
    COMMIT;`);
}
