import { stableId } from "../values";
import { category, item, RETAIL_CAPABILITIES, type SampleShop } from "./items";
import { type Shape, samplePicturePath } from "./pictures";

const COLOURS = { Navy: "24407a", Maroon: "8a2638", Olive: "66753a", Charcoal: "41464d" };

interface Article {
  code: string;
  name: string;
  price: number;
  fabric: string;
  shape: Shape;
  colours: (keyof typeof COLOURS)[];
  sizes: string[];
}

/** One product for each colour and size, with SKUs such as "KURTA-NAVY-M". */
function variants({ code, name, price, fabric, shape, colours, sizes }: Article) {
  const articleId = stableId("article", code);
  return colours.flatMap((color) =>
    sizes.map((size, index) =>
      item(`${code}-${color.toUpperCase()}-${size}`, `${name} - ${color} / ${size}`, price, 12 + 4 * index, {
        articleId,
        article: { id: articleId, code, name },
        variantKey: `color=${color}|size=${size}`,
        brand: "Anarkali",
        attributes: { fabric, color, size, variantOptions: { color, size } },
        thumbnail: samplePicturePath(shape, COLOURS[color]),
      }),
    ),
  );
}

const sizes = ["S", "M", "L"];

export const clothingShop: SampleShop = {
  name: "Anarkali Outfitters",
  type: { key: "clothing_apparel", name: "Clothing and apparel" },
  address: "22 Tariq Road, PECHS, Karachi",
  capabilities: RETAIL_CAPABILITIES,
  items: [
    ...category("Tops", [
      ...variants({
        code: "KURTA",
        name: "Cotton Kurta",
        price: 3450,
        fabric: "Cotton",
        shape: "tunic",
        colours: ["Navy", "Maroon"],
        sizes,
      }),
      ...variants({
        code: "POLO",
        name: "Polo Shirt",
        price: 2190,
        fabric: "Piqué",
        shape: "shirt",
        colours: ["Olive", "Navy"],
        sizes,
      }),
    ]),
    ...category(
      "Trousers",
      variants({
        code: "CHINO",
        name: "Chino Trousers",
        price: 3990,
        fabric: "Twill",
        shape: "trousers",
        colours: ["Charcoal", "Olive"],
        sizes: ["32", "34"],
      }),
    ),
    ...category("Accessories", [
      item("SHAWL-1", "Wool Shawl", 4800, 15, { salePrice: "3999.00" }),
      item("SOCKS-3", "Cotton Socks, Three Pairs", 650, 80),
    ]),
  ],
};
