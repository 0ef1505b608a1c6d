import { category, item, itemPolicy, RETAIL_CAPABILITIES, type SampleShop, unitConfig } from "./items";

const cartonOf = (pieces: number) => ({ retailPackagingConfig: unitConfig({ PIECE: 1, CARTON: pieces }) });
const policy = (members: object) => ({ attributes: { itemPolicy: itemPolicy(members) } });

export const retailShop: SampleShop = {
  name: "Gulberg General Store",
  type: { key: "general_store", name: "General store" },
  address: "14 Main Market, Gulberg II, Lahore",
  capabilities: RETAIL_CAPABILITIES,
  items: [
    ...category("Staples", [
      item("RICE-5KG", "Basmati Rice 5 kg", 1850, 120),
      item("FLOUR-10KG", "Whole Wheat Flour 10 kg", 1320, 60),
      item("SUGAR-1KG", "White Sugar 1 kg", 160, 500),
      item("SALT-800G", "Iodised Salt 800 g", 60, 300),
      item("LENTIL-1KG", "Red Lentils 1 kg", 340, 80),
      item("OIL-1L", "Cooking Oil 1 L", 560, 90, { salePrice: "535.00" }),
      item("SAFFRON-1G", "Saffron 1 g", 950, 1),
    ]),
    ...category("Drinks", [
      item("MILK-1L", "Full Cream Milk 1 L", 290, 200),
      item("TEA-475G", "Black Tea 475 g", 980, 75, policy({ saleDiscountPercent: "10.00" })),
      item("WATER-1500", "Mineral Water 1.5 L", 100, 240, cartonOf(6)),
      item("JUICE-200", "Mango Juice 200 ml", 50, 480, cartonOf(24)),
      item("COLA-1500", "Cola 1.5 L", 190, 144, {
        ...policy({ taxable: true, taxSchedule: "PACK_TAX", packSalesTax: "12.00" }),
      }),
    ]),
    ...category("Snacks and bakery", [
      item("BREAD-L", "Sandwich Bread Large", 220, 40),
      item("EGGS-12", "Farm Eggs, Dozen", 360, 55),
      item("BISCUIT-FP", "Butter Biscuits Family Pack", 120, 288, cartonOf(12)),
      item("ECLAIR-1", "Éclair Toffees 200 g", 175.5, 64),
      item("DATES-500G", "Dates 500 g", 420, 0),
    ]),
    ...category("Household", [
      item("SOAP-135G", "Bath Soap 135 g", 145, 210),
      item("WASH-1KG", "Washing Powder 1 kg", 520, 48, policy({ maxSaleDiscountPercent: "5.00" })),
      item("PASTE-150G", "Toothpaste 150 g", 285, 4),
      item(
        "FORMULA-400G",
        "Infant Formula 400 g",
        1650,
        18,
        policy({ discountLocked: true, allowDue: false }),
      ),
      item("SPRAY-400", "Insect Spray 400 ml", 690, 22, policy({ itemAlert: "WARN" })),
      item("HEATER-ROD", "Immersion Heater (recalled)", 1200, 6, policy({ itemAlert: "BLOCK" })),
    ]),
  ],
};
