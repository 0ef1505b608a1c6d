import { category, item, RETAIL_CAPABILITIES, type SampleShop } from "./items";
import { type Shape, samplePicturePath } from "./pictures";

const pictured = (shape: Shape, colour: string) => ({ thumbnail: samplePicturePath(shape, colour) });

export const dairyShop: SampleShop = {
  name: "Sahiwal Fresh Dairy",
  type: { key: "dairy", name: "Dairy" },
  address: "Shop 3, College Road, Sahiwal",
  capabilities: RETAIL_CAPABILITIES,
  items: [
    ...category("Milk", [
      item("MILK-1L", "Fresh Cow Milk 1 L", 220, 300, pictured("bottle", "2f7fd1")),
      item("BUFFALO-1L", "Buffalo Milk 1 L", 260, 180, pictured("bottle", "1d4f91")),
      item("LOWFAT-1L", "Low Fat Milk 1 L", 240, 90, pictured("carton", "3aa76d")),
      item("CHOCO-250", "Chocolate Milk 250 ml", 110, 96, pictured("carton", "7a4a2b")),
      item("LASSI-500", "Sweet Lassi 500 ml", 150, 60, pictured("bottle", "e8a33d")),
    ]),
    ...category("Yogurt and desserts", [
      item("YOGURT-1KG", "Plain Yogurt 1 kg", 280, 70, pictured("tub", "4aa8d8")),
      item("RAITA-250G", "Mint Raita 250 g", 120, 45, pictured("tub", "58b368")),
      item("KHEER-200G", "Kheer Cup 200 g", 140, 36, pictured("tub", "d9739f")),
      item("CREAM-200G", "Fresh Cream 200 g", 230, 3, pictured("tub", "c9a66b")),
    ]),
    ...category("Butter and cheese", [
      item("BUTTER-200G", "White Butter 200 g", 480, 40, pictured("block", "e6c229")),
      item("PANEER-250G", "Paneer 250 g", 390, 28, pictured("block", "8fb339")),
      item("GHEE-1KG", "Desi Ghee 1 kg", 2900, 24, pictured("tub", "d98e04")),
      item("KHOYA-500G", "Khoya 500 g", 850, 0),
    ]),
  ],
};
