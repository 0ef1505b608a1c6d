// The stock units and variant attributes that retail products are made of.
import { randomUUID } from "node:crypto";
import { requireText } from "../../checks";
import { refuse } from "../../router";
import { featureState } from "../../state";
import { productsRoute } from "./common";

interface Named {
  id: string;
  name: string;
}

const named = (name: string) => ({ id: name, name });

export const definitionsOf = featureState("definitions", () => ({
  units: ["Piece", "Pack", "Box", "Carton", "Tray", "Bottle", "Bag"].map((name) => ({
    code: name.toUpperCase(),
    name,
  })),
  attributes: [
    { id: "size", name: "Size", values: ["S", "M", "L", "XL", "30", "32", "34", "36"].map(named) },
    { id: "color", name: "Color", values: ["Navy", "Maroon", "Olive", "Charcoal"].map(named) },
    { id: "flavour", name: "Flavour", values: ["Mango", "Orange", "Plain"].map(named) },
  ],
}));

function addNamed<T extends Named>(list: T[], entry: T) {
  if (list.some(({ name }) => name.toLowerCase() === entry.name.toLowerCase()))
    refuse(409, `${entry.name} already exists.`);
  list.push(entry);
  return entry;
}

export const definitionRoutes = [
  productsRoute("GET", "/retail/definitions", ({ state }) => definitionsOf(state)),

  productsRoute("POST", "/retail/definitions/units", ({ state, body }) => {
    requireText(body, "abbreviation");
    const name = requireText(body, "name");
    const unit = { code: name.toUpperCase().replace(/[^A-Z0-9]+/g, "_"), name };
    const { units } = definitionsOf(state);
    if (units.some(({ code }) => code === unit.code)) refuse(409, `${name} already exists.`);
    units.push(unit);
    return unit;
  }),

  productsRoute("POST", "/retail/definitions/attributes", ({ state, body }) =>
    addNamed(definitionsOf(state).attributes, {
      id: randomUUID(),
      name: requireText(body, "name"),
      values: [],
    }),
  ),

  productsRoute("POST", "/retail/definitions/values", ({ state, body }) => {
    const attribute = definitionsOf(state).attributes.find(({ id }) => id === body.attributeId);
    return addNamed(attribute?.values ?? refuse(404, "Attribute not found"), {
      id: randomUUID(),
      name: requireText(body, "name"),
    });
  }),
];
