// Draws the sample products' pictures, so that the repository needs to hold none.
import { crc32, deflateSync } from "node:zlib";

type Point = [x: number, y: number];
type Colour = [red: number, green: number, blue: number];

const SIDE = 320;
const BACKGROUND: Colour = [244, 246, 248];
const LABEL: Colour = [255, 255, 255];

/** Outlines in a 100 by 100 box. Each is symmetric, so only its left half is listed, from the top. */
const HALF_OUTLINES = {
  bottle: "43,8 43,22 32,38 32,88 36,92",
  carton: "34,10 34,16 29,28 29,92",
  tub: "18,30 18,38 22,38 28,80",
  block: "16,34 12,38 12,72 16,76",
  shirt: "50,24 43,22 39,16 26,19 8,38 19,48 28,40 28,86",
  tunic: "50,20 43,9 31,12 16,52 24,55 33,32 27,93",
  trousers: "32,8 26,93 43,93 50,36",
};

export type Shape = keyof typeof HALF_OUTLINES;

const LABELLED: Shape[] = ["bottle", "carton", "tub", "block"];

export const samplePicturePath = (shape: Shape, colour: string) => `/media/samples/${shape}-${colour}.png`;

function outlineOf(shape: Shape): Point[] {
  const half = HALF_OUTLINES[shape].split(" ").map((pair) => pair.split(",").map(Number) as Point);
  return [...half, ...half.toReversed().map(([x, y]): Point => [100 - x, y])];
}

function contains(outline: Point[], x: number, y: number) {
  const crossings = outline.filter(([x1, y1], index) => {
    const [x2, y2] = outline[(index + 1) % outline.length];
    return y1 > y !== y2 > y && x < x1 + ((y - y1) * (x2 - x1)) / (y2 - y1);
  });
  return crossings.length % 2 === 1;
}

function chunk(type: string, data: Buffer) {
  const bytes = Buffer.alloc(data.length + 12);
  bytes.writeUInt32BE(data.length);
  bytes.write(type, 4);
  data.copy(bytes, 8);
  bytes.writeUInt32BE(crc32(bytes.subarray(4, -4)), bytes.length - 4);
  return bytes;
}

/** A PNG file of 8-bit RGB rows, each led by its filter byte. */
export function encodePng(width: number, height: number, rows: Buffer) {
  const header = Buffer.from([0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0]);
  header.writeUInt32BE(width);
  header.writeUInt32BE(height, 4);
  const signature = Buffer.from("89504e470d0a1a0a", "hex");
  const end = chunk("IEND", Buffer.alloc(0));
  return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), end]);
}

/** The picture named like "bottle-2f7fd1.png", or none for any other name. */
export function drawSamplePicture(name: string) {
  const [, word, hex] = name.match(/^([a-z]+)-([0-9a-f]{6})\.png$/) ?? [];
  if (!Object.hasOwn(HALF_OUTLINES, word)) return undefined;
  const shape = word as Shape;
  const outline = outlineOf(shape);
  const colour = Buffer.from(hex, "hex");
  const stride = 1 + SIDE * 3;
  const rows = Buffer.alloc(stride * SIDE);
  for (let row = 0; row < SIDE; row++) {
    for (let column = 0; column < SIDE; column++) {
      const [x, y] = [(column * 100) / SIDE, (row * 100) / SIDE];
      const onLabel = LABELLED.includes(shape) && Math.hypot(x - 50, y - 57) < 11;
      rows.set(
        onLabel ? LABEL : contains(outline, x, y) ? colour : BACKGROUND,
        row * stride + 1 + column * 3,
      );
    }
  }
  return encodePng(SIDE, SIDE, rows);
}
