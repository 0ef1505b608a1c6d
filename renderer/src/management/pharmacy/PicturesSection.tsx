import { useState } from "react";
import { matchesSearch } from "../../bridge/values";
import { Button, Dialog, EmptyState, LoadingState, SearchInput, StatusBanner } from "../../ui";
import { DialogActions, FormSection, RetryBanner } from "../common/controls";
import { MediaPicture, PictureStrip, UploadButton } from "../common/pictures";
import { refuseUnless } from "../errors";
import { type Action, useRemote } from "../hooks";
import { IMAGE_TYPES, loadMediaLibrary, uploadProductImage } from "../media";
import { MAX_IMAGES } from "../product";
import type { Media } from "../types";

export function PicturesSection({
  pictures,
  onChange,
  upload,
}: {
  pictures: Media[];
  onChange(pictures: Media[]): void;
  upload: Action;
}) {
  const [choosing, setChoosing] = useState(false);
  const freeSlots = MAX_IMAGES - pictures.length;

  async function uploadAll(files: File[]) {
    refuseUnless(files.length <= freeSlots, "Maximum 8 product images.");
    refuseUnless(
      files.every(({ type }) => IMAGE_TYPES.includes(type)),
      "Choose JPG, PNG or WebP images.",
    );
    let all = pictures;
    for (const file of files) {
      all = [...all, await uploadProductImage(file)];
      onChange(all);
    }
  }

  const actions = (
    <fieldset className="row" disabled={upload.busy || freeSlots <= 0}>
      <UploadButton onFiles={(files) => upload.run(() => uploadAll(files))}>
        {upload.busy ? "Uploading..." : "Upload images"}
      </UploadButton>
      <Button icon="bi-images" onClick={() => setChoosing(true)}>
        Select from Library
      </Button>
    </fieldset>
  );
  return (
    <FormSection
      title="Product images"
      note="JPG, PNG or WebP · up to 8 images. Save the product to apply image changes."
      actions={actions}
    >
      <StatusBanner variant="danger" message={upload.error} />
      {pictures.length > 0 && (
        <fieldset className="row" disabled={upload.busy}>
          <PictureStrip
            pictures={pictures}
            onRemove={(removed) => onChange(pictures.filter((media) => media !== removed))}
          />
        </fieldset>
      )}
      {choosing && (
        <MediaLibraryDialog
          attached={pictures}
          capacity={freeSlots}
          onSelect={(chosen) => onChange([...pictures, ...chosen])}
          onClose={() => setChoosing(false)}
        />
      )}
    </FormSection>
  );
}

interface MediaLibraryProps {
  attached: Media[];
  capacity: number;
  onSelect(chosen: Media[]): void;
  onClose(): void;
}

function MediaLibraryDialog({ attached, capacity, onSelect, onClose }: MediaLibraryProps) {
  const library = useRemote(loadMediaLibrary);
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<Media[]>([]);
  const shown = library.value?.filter(({ originalName }) => matchesSearch(search, [originalName]));

  const footer = (
    <>
      <span className="muted push">{`${chosen.length} selected`}</span>
      <DialogActions
        disabled={chosen.length === 0}
        onCancel={onClose}
      >{`Use ${chosen.length} selected images`}</DialogActions>
    </>
  );
  return (
    <Dialog
      size="large"
      title="Select from Library"
      subtitle={`Choose existing product images · ${capacity} available slots`}
      {...{ onClose, footer }}
      onSubmit={() => {
        onSelect(chosen);
        onClose();
      }}
    >
      <SearchInput placeholder="Search image name..." value={search} onValue={setSearch} />
      <RetryBanner error={library.error} label="Retry" onRetry={library.reload} />
      {library.loading && <LoadingState title="Loading images..." />}
      {shown?.length === 0 && (
        <EmptyState
          icon="bi-images"
          title={
            library.value?.length
              ? "No matching images. Try another name."
              : "No product images yet. Upload an image first."
          }
        />
      )}
      <div className="picture-library">
        {shown?.map((media) => {
          const isAttached = attached.some(({ id }) => id === media.id);
          const isChosen = chosen.includes(media);
          return (
            <button
              key={media.id}
              type="button"
              className="large-picture"
              aria-pressed={isChosen}
              disabled={isAttached || (!isChosen && chosen.length >= capacity)}
              onClick={() =>
                setChosen(isChosen ? chosen.filter((each) => each !== media) : [...chosen, media])
              }
            >
              <MediaPicture media={media} />
              <small>{isAttached ? "Added" : isChosen ? "Selected" : media.originalName}</small>
            </button>
          );
        })}
      </div>
    </Dialog>
  );
}
