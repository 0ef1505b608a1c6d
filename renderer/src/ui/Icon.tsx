const ICONS = {
  barcode: "bi-upc-scan",
  arrowRight: "bi-arrow-right",
  back: "bi-arrow-left",
  calendar: "bi-calendar3",
  calculator: "bi-calculator",
  cart: "bi-cart",
  check: "bi-check-lg",
  chevronDown: "bi-chevron-down",
  close: "bi-x-lg",
  clock: "bi-clock",
  cloud: "bi-cloud-check",
  external: "bi-box-arrow-up-right",
  eye: "bi-eye",
  file: "bi-file-earmark-text",
  info: "bi-info-circle",
  inventory: "bi-box-seam",
  lock: "bi-lock",
  mail: "bi-envelope",
  minus: "bi-dash",
  pause: "bi-pause",
  phone: "bi-telephone",
  play: "bi-play",
  plus: "bi-plus",
  power: "bi-power",
  print: "bi-printer",
  refresh: "bi-arrow-clockwise",
  refund: "bi-arrow-counterclockwise",
  register: "bi-calculator",
  search: "bi-search",
  share: "bi-upload",
  shield: "bi-shield-check",
  store: "bi-shop",
  trash: "bi-trash",
  user: "bi-person",
  userPlus: "bi-person-plus",
};

/** One of our names, or any class of the icon font. */
export type IconName = keyof typeof ICONS | `bi-${string}`;

export function Icon({ name, spin }: { name: IconName; spin?: boolean }) {
  const glyph = ICONS[name as keyof typeof ICONS] ?? name;
  return <i className={`bi ${glyph} pos-icon${spin ? " is-spinning" : ""}`} aria-hidden="true" />;
}
