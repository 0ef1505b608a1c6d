import { raise } from "../../bridge/events";
import { BrandMark, Button, Dialog, Figure, Figures, Wordmark } from "../../ui";
import { useAppVersion } from "../app-version";

export function AboutDialog({ onClose }: { onClose: () => void }) {
  const { value, error, loading } = useAppVersion();
  const version = error === undefined ? value || "Browser preview" : "Unavailable";

  function checkForUpdates() {
    onClose();
    raise("brimvale-check-updates");
  }

  return (
    <Dialog
      title="About"
      size="small"
      closeLabel="Close About"
      closeOnBackdrop
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Close</Button>
          <Button variant="primary" icon="refresh" onClick={checkForUpdates}>
            Check for Updates
          </Button>
        </>
      }
    >
      <div className="about-product">
        <BrandMark size={64} />
        <Wordmark />
        <small>Desktop Point of Sale</small>
      </div>
      <Figures>
        <Figure label="Installed version">{loading ? "Loading..." : version}</Figure>
        <Figure label="Platform">
          {navigator.userAgent.includes("Linux") ? "Linux desktop" : "Windows desktop"}
        </Figure>
        <Figure label="Publisher">Brimvale</Figure>
      </Figures>
    </Dialog>
  );
}
