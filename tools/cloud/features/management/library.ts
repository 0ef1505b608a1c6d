// The merchant's uploaded pictures, and their links to products.
import { randomUUID } from "node:crypto";
import { requireList, requireProduct } from "../../checks";
import { type Request, refuse } from "../../router";
import { type CloudState, type Document, featureState } from "../../state";
import { stableId } from "../../values";
import { saveMedia } from "../media";
import { productsRoute } from "./common";
import { storeProduct } from "./products";

const libraryOf = featureState<Document[]>("library", () => []);

export const requireMedia = (state: CloudState, id: string) =>
  libraryOf(state).find((media) => media.id === id) ?? refuse(400, "Image not found");

/** The members of a product that shows exactly these pictures. */
export function pictureFields(state: CloudState, productId: string, mediaIds: string[]) {
  if (mediaIds.length > 8) refuse(400, "A product has at most 8 images");
  const media = mediaIds.map((id, index) => ({
    id: stableId(productId, id),
    isPrimary: index === 0,
    media: requireMedia(state, id),
  }));
  return { id: productId, media, thumbnail: media[0]?.media.publicPath ?? null };
}

async function upload({ state, headers, rawBody }: Request) {
  const posted = new Response(new Uint8Array(rawBody), {
    headers: { "content-type": headers["content-type"] ?? "" },
  });
  const form = await posted.formData().catch(() => refuse(400, "The upload is not a form"));
  const file = form.get("file");
  if (form.get("context") !== "product" || !(file instanceof File))
    return refuse(400, "A product image is required");
  const id = randomUUID();
  const publicPath = saveMedia(state, id, file.type, Buffer.from(await file.arrayBuffer()));
  libraryOf(state).unshift({ id, publicPath, originalName: file.name });
  return libraryOf(state)[0];
}

const linksOf = (state: CloudState, productId: string): Document[] =>
  requireProduct(state, productId).media ?? [];

export const libraryRoutes = [
  productsRoute("GET", "/media", ({ state }) => libraryOf(state)),

  productsRoute("POST", "/media", upload),

  productsRoute("POST", "/products/:id/media", ({ state, params, body }) => {
    const linked = linksOf(state, params.id).map(({ media }) => media.id);
    return storeProduct(
      state,
      pictureFields(state, params.id, [...new Set([...linked, ...requireList(body, "mediaIds")])]),
    );
  }),

  productsRoute("DELETE", "/products/:id/media/:link/link", ({ state, params }) => {
    const links = linksOf(state, params.id);
    if (!links.some(({ id }) => id === params.link)) refuse(404, "Image link not found");
    const kept = links.filter(({ id }) => id !== params.link).map(({ media }) => media.id);
    return storeProduct(state, pictureFields(state, params.id, kept));
  }),
];
