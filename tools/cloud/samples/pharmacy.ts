import type { Document } from "../state";
import {
  category,
  item,
  itemPolicy,
  packPricing,
  type SampleBatch,
  type SampleShop,
  unitConfig,
} from "./items";

const batch = (batchNo: string, quantity: number, expiresInDays: number) => ({
  batchNo,
  quantity,
  expiresInDays,
});

/** The form and strength of a medicine that is sold loose, which its editor asks for. */
function dosageOf(name: string, { stockUnitConfig }: Document) {
  return (
    stockUnitConfig && { dosageForm: stockUnitConfig.units[0].label, strength: name.match(/\d+ mg/)?.[0] }
  );
}

function medicine(sku: string, name: string, price: number, batches: SampleBatch[], details: Document) {
  const stock = batches.reduce((total, { quantity }) => total + quantity, 0);
  return {
    ...item(sku, name, price, stock, {
      ...details,
      attributes: { ...dosageOf(name, details), ...details.attributes },
    }),
    batches,
  };
}

const madeOf = (genericName: string, manufacturer: string, attributes: Document = {}) => ({
  manufacturer,
  attributes: { genericName, manufacturer, ...attributes },
});

/** Sold loose, by the strip of ten and by the box, which has a price of its own. */
const loose = (base: string, perBox: number, boxPrice: number, loosePrice: number) => ({
  piecesPerPack: perBox,
  priceBasis: "BASE_UNIT",
  stockUnitConfig: unitConfig(
    { [base]: 1, STRIP: 10, BOX: perBox },
    packPricing("BOX", boxPrice, loosePrice),
  ),
});

export const pharmacyShop: SampleShop = {
  name: "Margalla Pharmacy",
  type: { key: "pharmacy", name: "Pharmacy" },
  address: "Block 7, F-8 Markaz, Islamabad",
  capabilities: {
    enabled: true,
    unitConversionsEnabled: true,
    stockUnitContractVersion: 1,
    unitPriceBasis: "BASE_UNIT",
  },
  items: [
    ...category("Tablets and capsules", [
      medicine("PARA-500", "Paracetamol 500 mg", 4, [batch("PC2401", 150, 20), batch("PC2466", 2000, 400)], {
        ...madeOf("Paracetamol", "Indus Laboratories"),
        ...loose("TABLET", 200, 760, 4),
      }),
      medicine("AMOX-500", "Amoxicillin 500 mg", 22, [batch("AX118", 40, -12), batch("AX204", 600, 240)], {
        ...madeOf("Amoxicillin", "Ravi Pharma", { prescriptionRequired: true }),
        ...loose("CAPSULE", 100, 2100, 22),
      }),
      medicine("OMEP-20", "Omeprazole 20 mg", 18.5, [batch("OM771", 420, 55)], {
        ...madeOf("Omeprazole", "Chenab Medica", { itemPolicy: itemPolicy({ saleDiscountPercent: "5.00" }) }),
        ...loose("CAPSULE", 20, 350, 18.5),
      }),
      medicine("METF-500", "Metformin 500 mg", 6, [batch("MF930", 1500, 600)], {
        ...madeOf("Metformin", "Indus Laboratories"),
        ...loose("TABLET", 50, 285, 6),
      }),
    ]),
    ...category("Syrups and drops", [
      medicine(
        "COUGH-120",
        "Cough Syrup 120 ml",
        185,
        [batch("CS310", 5, 25), batch("CS352", 60, 300)],
        madeOf("Dextromethorphan", "Ravi Pharma"),
      ),
      medicine(
        "IBU-90",
        "Junior Fever Suspension 90 ml",
        140,
        [batch("IB088", 48, 85)],
        madeOf("Ibuprofen", "Chenab Medica"),
      ),
      medicine(
        "EYE-10",
        "Lubricant Eye Drops 10 ml",
        320,
        [batch("ED019", 9, -30)],
        madeOf("Hypromellose", "Bolan Vision"),
      ),
      medicine("ZINC-60", "Zinc Syrup 60 ml", 130, [], madeOf("Zinc sulphate", "Ravi Pharma")),
    ]),
    ...category("First aid", [
      medicine(
        "ORS-1",
        "Rehydration Salts Sachet",
        25,
        [batch("OR502", 400, 500)],
        madeOf("Oral rehydration salts", "Indus Laboratories"),
      ),
      item("BANDAGE-4", "Crepe Bandage 4 in", 160, 70),
      item("THERMO-1", "Digital Thermometer", 550, 14),
    ]),
  ],
};
