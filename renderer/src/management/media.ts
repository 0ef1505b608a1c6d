import { createStore } from "../bridge/store";
import { productPath } from "./product";
import { cloud, runOperation } from "./requests";
import type { Media, MediaLink, Product } from "./types";

export const IMAGE_TYPES = ["image/jpeg", "image/png", "image/webp"];
const MAX_IMAGE_BYTES = 10_485_760;

export const mediaOrigin = createStore("");

export async function loadMediaOrigin() {
  mediaOrigin.set((await cloud.get<{ origin: string }>("/desktop-media-origin")).origin);
}

/** Empty while a relative path's origin is unknown. */
export function productMediaUrl(
  media: Pick<Media, "publicPath"> | undefined,
  origin = mediaOrigin.get(),
): string {
  const path = media?.publicPath ?? "";
  if (/^https?:\/\//i.test(path)) return path;
  return path && origin && `${origin}/${path.replace(/^\//, "")}`;
}

export function primaryMediaOf(product: Product): Pick<Media, "publicPath"> {
  const link = product.media?.find(({ isPrimary }) => isPrimary) ?? product.media?.[0];
  return link?.media ?? { publicPath: product.imageUrl };
}

function readAsBase64(file: File) {
  return new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^[^,]*,/, ""));
    reader.onerror = () => reject(new Error("Unable to read image."));
    reader.readAsDataURL(file);
  });
}

export async function uploadProductImage(file: File): Promise<Media> {
  if (!IMAGE_TYPES.includes(file.type) || file.size > MAX_IMAGE_BYTES) {
    throw new Error("Choose a JPG, PNG or WebP image up to 10 MB.");
  }
  const image = { filename: file.name, mime: file.type, base64: await readAsBase64(file) };
  return runOperation("catalog_request", { path: "/merchant/media", method: "UPLOAD", ...image });
}

export const loadMediaLibrary = () => cloud.list<Media>("/merchant/media?context=product");

/** Makes `wanted` the product's pictures. Gives the cloud's last reply, or none when nothing had to change. */
export async function relinkPictures(productId: string, links: MediaLink[], wanted: Media[]) {
  let reply: unknown;
  for (const link of links.filter(({ media }) => !wanted.some(({ id }) => id === media.id))) {
    reply = await cloud.delete(`${productPath(productId)}/media/${link.id}/link`);
  }
  const mediaIds = wanted.map(({ id }) => id).filter((id) => !links.some(({ media }) => media.id === id));
  if (mediaIds.length > 0) reply = await cloud.post(`${productPath(productId)}/media`, { mediaIds });
  return reply as Partial<Product> | undefined;
}
