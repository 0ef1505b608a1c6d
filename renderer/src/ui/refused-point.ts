/** A decimal point refused by a field of whole numbers: the text the field kept, and where the point went. */
export interface RefusedPoint {
  kept: string;
  at: number;
}

/** None when the refused text holds no point. */
export function refusedPoint(kept: string, refused: string): RefusedPoint | undefined {
  const at = refused.search(/[.,]/);
  return at < 0 ? undefined : { kept, at };
}

/**
 * Whether a text only adds digits where the point was refused. Those are the fraction of the number
 * that was refused, so taking them would turn the cashier's 1.5 into 15.
 */
export function extendsRefusedPoint(point: RefusedPoint | undefined, text: string): boolean {
  if (!point || text.length <= point.kept.length) return false;
  const head = point.kept.slice(0, point.at);
  const tail = point.kept.slice(point.at);
  const added = text.slice(head.length, text.length - tail.length);
  return text.startsWith(head) && text.endsWith(tail) && /^\d+$/.test(added);
}
