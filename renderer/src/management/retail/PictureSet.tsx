import { useState } from "react";
import { Button, StatusBanner } from "../../ui";
import { MediaPicture, PictureStrip, UploadButton } from "../common/pictures";
import { refuseUnless } from "../errors";
import { useAction } from "../hooks";
import { loadMediaLibrary, uploadProductImage } from "../media";
import { MAX_IMAGES } from "../product";
import type { Media } from "../types";

interface PictureSetProps {
  pictures: Media[];
  emptyText: string;
  onChange(pictures: Media[]): void;
  onBusy?(busy: boolean): void;
}

/** Up to eight pictures, of which the first is the primary one. */
export function PictureSet({ pictures, emptyText, onChange, onBusy }: PictureSetProps) {
  const [library, setLibrary] = useState<Media[]>();
  const { busy, error, run } = useAction();
  const without = (media: Media) => pictures.filter(({ id }) => id !== media.id);

  async function upload(files: File[]) {
    refuseUnless(pictures.length + files.length <= MAX_IMAGES, "Choose up to 8 images.");
    onBusy?.(true);
    const all = [...pictures];
    try {
      for (const file of files) all.push(await uploadProductImage(file));
    } finally {
      onChange(all);
      onBusy?.(false);
    }
  }

  return (
    <fieldset className="stack" disabled={busy}>
      <StatusBanner variant="danger" message={error} />
      <div className="row">
        <PictureStrip
          {...{ pictures }}
          onRemove={(media) => onChange(without(media))}
          onPrimary={(media) => onChange([media, ...without(media)])}
        />
        <span className="muted push">{pictures.length === 0 && emptyText}</span>
        <UploadButton onFiles={(files) => run(() => upload(files))}>Upload images</UploadButton>
        <Button
          icon="bi-images"
          onClick={() => run(async () => setLibrary(library ? undefined : await loadMediaLibrary()))}
        >
          Media library
        </Button>
      </div>
      {library && (
        <div className="picture-library">
          {library.length === 0 && <p className="muted">No images in your media library yet.</p>}
          {library.map((media) => (
            <div key={media.id} className="large-picture" title={media.originalName}>
              <MediaPicture media={media} />
              <Button
                size="small"
                disabled={pictures.length >= MAX_IMAGES || pictures.some(({ id }) => id === media.id)}
                onClick={() => onChange([...pictures, media])}
              >
                Use image
              </Button>
            </div>
          ))}
        </div>
      )}
    </fieldset>
  );
}
