import { type ReactNode, useRef } from "react";
import { ProductThumbnail } from "../../products/ProductThumbnail";
import { Button, IconButton, useStore } from "../../ui";
import { IMAGE_TYPES, mediaOrigin, primaryMediaOf, productMediaUrl } from "../media";
import type { Media, Product } from "../types";

export function MediaPicture({ media, cached }: { media?: Pick<Media, "publicPath">; cached?: string }) {
  return <ProductThumbnail image={cached} imageUrl={productMediaUrl(media, useStore(mediaOrigin))} />;
}

export function ProductPicture({ item, cached }: { item: Product; cached?: string }) {
  return <MediaPicture media={primaryMediaOf(item)} cached={cached} />;
}

/** A picture beside a name and a second line. */
export function ProductCell(props: { picture: ReactNode; name: ReactNode; children?: ReactNode }) {
  return (
    <div className="product-cell">
      {props.picture}
      <div>
        <strong>{props.name}</strong>
        <small>{props.children}</small>
      </div>
    </div>
  );
}

interface PictureStripProps {
  pictures: Media[];
  onRemove(media: Media): void;
  /** Makes a picture the first one. */
  onPrimary?(media: Media): void;
}

export function PictureStrip({ pictures, onRemove, onPrimary }: PictureStripProps) {
  return pictures.map((media) => (
    <div key={media.id} className="picture-tile large-picture">
      <button
        type="button"
        aria-label="Make primary image"
        disabled={!onPrimary}
        onClick={() => onPrimary?.(media)}
      >
        <MediaPicture media={media} />
      </button>
      <IconButton
        icon="close"
        size="small"
        label="Remove image from product"
        onClick={() => onRemove(media)}
      />
    </div>
  ));
}

export function UploadButton(props: {
  disabled?: boolean;
  onFiles(files: File[]): void;
  children: ReactNode;
}) {
  const chooser = useRef<HTMLInputElement>(null);
  return (
    <>
      <Button icon="share" disabled={props.disabled} onClick={() => chooser.current?.click()}>
        {props.children}
      </Button>
      <input
        ref={chooser}
        hidden
        inert
        multiple
        type="file"
        accept={IMAGE_TYPES.join()}
        onChange={({ target }) => {
          props.onFiles([...(target.files ?? [])]);
          target.value = "";
        }}
      />
    </>
  );
}
