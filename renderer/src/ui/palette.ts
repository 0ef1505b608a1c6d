export interface Palette {
  text: string;
  surface: string;
  background: string;
  elevatedSurface: string;
}

export const BRIMVALE_SIGNATURE: Palette = {
  text: "#0B1220",
  surface: "#FFFFFF",
  background: "#F7F8FA",
  elevatedSurface: "#FFFFFF",
};

const READABLE_CONTRAST = 4.5;

function channels(color: string): number[] {
  return [1, 3, 5].map((at) => Number.parseInt(color.slice(at, at + 2), 16));
}

function luminance(color: string): number {
  const [red, green, blue] = channels(color)
    .map((channel) => channel / 255)
    .map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

function contrast(a: string, b: string): number {
  const both = [luminance(a), luminance(b)];
  return (Math.max(...both) + 0.05) / (Math.min(...both) + 0.05);
}

function mix(from: string, to: string, share: number): string {
  const target = channels(to);
  const mixed = channels(from).map((channel, index) =>
    Math.round(channel + (target[index] - channel) * share),
  );
  return `#${mixed.map((channel) => channel.toString(16).padStart(2, "0")).join("")}`;
}

/** The palette's text colour, softened as far as it stays readable on every surface. */
export function readableTextColor({ text, surface, background, elevatedSurface }: Palette): string {
  for (let step = 8; step >= 0; step--) {
    const candidate = mix(text, surface, step * 0.025);
    const grounds = [surface, background, elevatedSurface];
    if (grounds.every((ground) => contrast(candidate, ground) >= READABLE_CONTRAST)) return candidate;
  }
  return text;
}

export function applyReadableTextColor() {
  const color = readableTextColor(BRIMVALE_SIGNATURE);
  for (const name of ["--text", "--brand-text", "--v2-text"])
    document.documentElement.style.setProperty(name, color);
}
