import "./updates.css";
import { useEffect } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { hasNativeShell } from "../../bridge/native";
import { Button, Dialog, Icon, StatusBanner, usePageEvent, useStore } from "../../ui";
import { useAppVersion } from "../app-version";
import {
  checkNow,
  closeUpdateDialog,
  confirmUpdate,
  followUpdates,
  installUpdate,
  isUpdateBusy,
  type UpdateStatus,
  updates,
} from "./update-manager";

const MEGABYTE = 1_048_576;

function percentOf({ downloaded, total }: UpdateStatus): number {
  return total > 0 ? Math.min(100, Math.floor((downloaded / total) * 100)) : 0;
}

export function SoftwareUpdateDialog() {
  const { status, dialogOpen } = useStore(updates);
  useEffect(() => (hasNativeShell() ? followUpdates() : undefined), []);
  usePageEvent("brimvale-check-updates", () => {
    updates.update({ asked: true, dialogOpen: true });
    checkNow();
  });

  if (dialogOpen) return <UpdateDialog />;
  return status.phase === "downloading" || status.phase === "ready" ? (
    <ProgressStrip status={status} />
  ) : null;
}

function DownloadProgress({ status }: { status: UpdateStatus }) {
  return <progress aria-label="Update download" value={status.downloaded} max={Math.max(1, status.total)} />;
}

function ProgressStrip({ status }: { status: UpdateStatus }) {
  const ready = status.phase === "ready";
  return (
    <button type="button" className="update-strip" onClick={() => updates.update({ dialogOpen: true })}>
      <Icon name={ready ? "check" : "bi-download"} />
      {ready ? `Update ${status.version} ready` : `Downloading update ${percentOf(status)}%`}
      {!ready && <DownloadProgress status={status} />}
    </button>
  );
}

function headlineOf({ phase, version, message }: UpdateStatus): string {
  if (phase === "ready") return `Version ${version} ready to install`;
  return phase === "error"
    ? "Update could not be completed"
    : friendlyErrorText(message, "Brimvale POS updates");
}

function UpdateDialog() {
  const { status, confirmedVersion, installing, error } = useStore(updates);
  const installed = useAppVersion().value;
  const confirmed = status.phase === "ready" && confirmedVersion === status.version;
  const megabytes = (bytes: number) => (bytes / MEGABYTE).toFixed(1);
  const failure = friendlyErrorText(
    error || status.message,
    "The update could not be completed. Please try again.",
  );
  const retreat = () =>
    confirmed ? updates.update({ confirmedVersion: "" }) : closeUpdateDialog({ asked: false });
  const next = nextStep(status, confirmed, installing);

  return (
    <Dialog
      title="Software Update"
      subtitle={installed && `Installed version: ${installed}`}
      icon="bi-download"
      size="small"
      busy={installing}
      onClose={() => closeUpdateDialog()}
      footer={
        <>
          <Button className="push" disabled={installing} onClick={retreat}>
            {confirmed ? "Cancel" : "Later"}
          </Button>
          <Button variant="primary" disabled={isUpdateBusy()} onClick={next.run}>
            {next.label}
          </Button>
        </>
      }
    >
      <strong>{headlineOf(status)}</strong>
      {confirmed && <p>{`Install Brimvale POS ${status.version}? POS will close and restart.`}</p>}
      {status.phase === "downloading" && (
        <div>
          <DownloadProgress status={status} />
          <small>{`${percentOf(status)}% · ${megabytes(status.downloaded)} / ${megabytes(status.total)} MB`}</small>
        </div>
      )}
      <StatusBanner variant="danger" message={(error || status.phase === "error") && failure} />
    </Dialog>
  );
}

function nextStep({ phase, version }: UpdateStatus, confirmed: boolean, installing: boolean) {
  if (installing) return { label: "Installing..." };
  if (confirmed) return { label: "Install & Restart", run: installUpdate };
  if (phase === "ready") return { label: "Install Now", run: () => confirmUpdate(version) };
  if (isUpdateBusy()) return { label: "Please wait..." };
  return { label: phase === "error" ? "Recheck" : "Check for Updates", run: checkNow };
}
