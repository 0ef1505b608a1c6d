import { KeyBurst } from "./key-burst";
import type { GuardedField } from "./scan-fields";
import { isScanTakenHere, takeScan } from "./scan-takers";
import { normalizeScanText } from "./scan-text";

/**
 * Where a burst's keys go: one burst and what it did to the field that had the focus. Its keys reach
 * the field at once, or are kept from it until it is known who typed them; once the burst is plain to
 * be a scan, what they did to the field is taken back and the code goes where a scan belongs.
 */
export class FieldBurst {
  readonly keys = new KeyBurst();
  field: GuardedField | undefined;
  /** Characters the browser would have typed, kept from a field that holds its keys. */
  held = "";
  /** Characters given to the field before it was plain that they belong to a burst. */
  given = "";
  /**
   * The burst just before, which a stall may have cut from this one: its keys are this scan's first
   * ones when no hand typed them. Only one: any burst before it has gone into its field. Never a scan,
   * which has gone where scans go, with none of its keys left to give or to join.
   */
  cut: FieldBurst | undefined;
  /** The focus left the field while its keys were held, and they waited for the burst's next key. */
  waitedAfterFocusLeft = false;
  /** Its keys came at a scanner's pace, and waited for a scan whose piece they may be. */
  waitedForScan = false;
  /** Its keys were a piece of a scan that had gone where scans go: none of them reached a field. */
  droppedAsPiece = false;
  /** Puts the field back as it was before the burst's first key. */
  private putFieldBack: (() => void) | undefined;

  constructor(field: GuardedField | undefined, before: FieldBurst | undefined) {
    before?.cut?.giveHeld();
    if (before) before.cut = undefined;
    this.cut = before?.keys.isScan || before?.droppedAsPiece ? undefined : before;
    this.field = field;
    this.putFieldBack = field?.keep();
  }

  /** Gives the held keys to their field; the burst goes on, in case a later key belongs to it. */
  giveHeld() {
    if (!this.field || !this.held) return;
    const { field, held } = this;
    this.putFieldBack ??= field.keep();
    this.given += held;
    this.held = "";
    field.insert(held);
  }

  /**
   * Drops the keys of a scan's piece that came after the scan had gone where scans go: they reach no
   * field, and what they did to one is taken back.
   */
  dropAsPiece() {
    this.droppedAsPiece = true;
    this.held = "";
    this.given = "";
    this.putFieldBack?.();
    this.putFieldBack = undefined;
  }

  /** Gives the held keys, those of the cut before them first. */
  giveAllHeld() {
    this.cut?.giveHeld();
    this.giveHeld();
  }

  /** The focus has moved away from the field where this burst's keys are held. */
  isHeldAwayFromFocus(): boolean {
    const { field, held } = this;
    return field !== undefined && held !== "" && document.activeElement !== field.element;
  }

  /** The focus has left the field where this burst's keys, or those of the cut before it, are held. */
  isHeldAwayFromFocusWithCut(): boolean {
    return this.isHeldAwayFromFocus() || this.cut?.isHeldAwayFromFocus() === true;
  }

  /**
   * Keeps a character that the browser is about to type from a field that holds its keys. The page may
   * have moved the focus between the key and its character, as a dialog that opens does: the burst
   * belongs to the new field unless it has changed the one it began in already.
   */
  hold(target: GuardedField, character: string) {
    const unchanged = !this.field || (this.field.holds && !this.held && !this.given);
    if (target.element !== this.field?.element && unchanged) {
      this.field = target;
      this.putFieldBack = target.keep();
    }
    this.held += character;
  }

  /**
   * Once the burst is a scan, what its keys did is taken back and its later keys are kept from the
   * field. The cut just before it is the scan's first keys when no hand typed them.
   */
  claim() {
    if (!this.keys.isScan) return;
    const { cut } = this;
    this.cut = undefined;
    if (cut && this.keys.mayJoin(cut.keys)) {
      if (cut.field?.element === this.field?.element)
        this.putFieldBack = cut.putFieldBack ?? this.putFieldBack;
      else cut.putFieldBack?.();
      this.keys.joinAfter(cut.keys);
    } else if (cut) cut.giveHeld();
    this.putFieldBack?.();
    this.putFieldBack = undefined;
    this.held = this.given + this.held;
    this.given = "";
  }

  /**
   * Takes the scan's keys back from its field and sends its code where a scan goes. A search box that
   * takes codes, where nothing else takes them, gets the code as its text, and its own Enter looks the
   * code up; a product's barcode field gets it as the barcode. Any other suffix acts on nothing.
   */
  takeAsScan(suffix?: KeyboardEvent) {
    this.putFieldBack?.();
    const code = normalizeScanText(this.keys.text);
    const { field } = this;
    const intoField = field?.takes === "code" || (field?.takes === "query" && !isScanTakenHere());
    if (field && intoField) {
      // The code replaces whatever was typed there, as a new barcode or a new search.
      field.replace(this.keys.text);
      if (suffix?.key === "Enter" && field.takes === "query") return;
    }
    suffix?.preventDefault();
    suffix?.stopImmediatePropagation();
    if (!intoField && code) takeScan(code);
  }

  /** Notes a key let go after `heldFor` ms, which went down at `pressedAt`, as this burst's or the cut's. */
  release(pressedAt: number, heldFor: number) {
    if (!this.keys.release(pressedAt, heldFor)) this.cut?.keys.release(pressedAt, heldFor);
  }
}
