import "./thumbnail.css";
import { type ReactNode, useState } from "react";
import { textOrEmpty } from "../bridge/values";
import { Icon } from "../ui";

interface ProductThumbnailProps {
  /** The cached picture, as a data URL. */
  image?: string;
  /** Where the cloud keeps the picture. */
  imageUrl?: unknown;
  /** Shown without a picture; a box by default. */
  children?: ReactNode;
}

function sourceOf(image = "", imageUrl = ""): string | undefined {
  if (/^data:image\/(png|jpeg|webp);base64,/.test(image)) return image;
  return /^https?:\/\//i.test(imageUrl) ? imageUrl : undefined;
}

export function ProductThumbnail({ image, imageUrl, children }: ProductThumbnailProps) {
  const [broken, setBroken] = useState<string>();
  const source = sourceOf(image, textOrEmpty(imageUrl));
  return (
    <span className="product-thumbnail" aria-hidden="true">
      {source && source !== broken ? (
        <img src={source} alt="" loading="lazy" onError={() => setBroken(source)} />
      ) : (
        (children ?? <Icon name="inventory" />)
      )}
    </span>
  );
}
