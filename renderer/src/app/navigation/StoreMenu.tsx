import { type KeyboardEvent, useEffect, useRef, useState } from "react";
import { isOwner } from "../../bridge/permissions";
import { ignore } from "../../bridge/values";
import { readActivityReport } from "../../commands/activity";
import { readReceiptBranding } from "../../commands/catalog";
import { signedInUser } from "../../state/navigation";
import { onSyncSettled } from "../../state/sync-indicator";
import { Icon, type IconName, useStore } from "../../ui";
import { AboutDialog } from "./AboutDialog";
import { PasswordDialog, ProfileDialog } from "./AccountDialog";
import { CashierActivityDialog } from "./CashierActivityDialog";

const ALERTS_INTERVAL_MS = 30_000;
const DIALOGS = {
  profile: ProfileDialog,
  activity: CashierActivityDialog,
  password: PasswordDialog,
  about: AboutDialog,
};

export function StoreMenu() {
  const owner = isOwner(useStore(signedInUser));
  const alerts = useActivityAlerts(owner);
  const storeName = useStoreName();
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState<keyof typeof DIALOGS>();
  const OpenDialog = dialog && DIALOGS[dialog];

  function close() {
    button.current?.focus();
    setOpen(false);
  }

  function onKeyDown(event: KeyboardEvent) {
    if (event.key !== "Escape" || !open) return;
    event.preventDefault();
    close();
  }

  function entry(target: keyof typeof DIALOGS, icon: IconName, label: string) {
    const choose = () => {
      close();
      setDialog(target);
    };
    return (
      <button type="button" role="menuitem" onClick={choose}>
        <Icon name={icon} />
        {label}
      </button>
    );
  }

  return (
    <div className="store-menu">
      <button
        ref={button}
        type="button"
        className="top-button"
        title={open ? undefined : storeName}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        onKeyDown={onKeyDown}
      >
        <Icon name="store" />
        <span className="store-name">{`Store: ${storeName}`}</span>
        <Icon name="chevronDown" />
      </button>
      {open && <div className="menu-shield" onPointerDown={close} />}
      {open && (
        <div className="popover" role="menu" onKeyDown={onKeyDown}>
          {entry("profile", "user", "Profile")}
          {owner &&
            entry("activity", "shield", alerts > 0 ? `Cashier Activity (${alerts})` : "Cashier Activity")}
          {entry("password", "lock", "Change Password")}
          {entry("about", "info", "About")}
        </div>
      )}
      {OpenDialog && <OpenDialog onClose={() => setDialog(undefined)} />}
    </div>
  );
}

/** Read again after each sync, because a first sign-in may come before the store's settings. */
function useStoreName(): string {
  const [name, setName] = useState("");
  useEffect(() => {
    const read = () =>
      readReceiptBranding().then(({ storeName, legalName }) => setName(storeName || legalName || ""));
    read();
    return onSyncSettled(read);
  }, []);
  return name || "Current Store";
}

function useActivityAlerts(owner: boolean): number {
  const [alerts, setAlerts] = useState(0);
  useEffect(() => {
    if (!owner) return;
    const read = () => readActivityReport(null).then((report) => setAlerts(report.alerts), ignore);
    const timer = setInterval(read, ALERTS_INTERVAL_MS);
    read();
    return () => clearInterval(timer);
  }, [owner]);
  return alerts;
}
