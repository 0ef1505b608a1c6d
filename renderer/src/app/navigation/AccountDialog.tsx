import { type ReactNode, useState } from "react";
import { changeAccountPassword, readAuthSession, updateAccountProfile } from "../../commands/account";
import {
  Button,
  Dialog,
  Field,
  type IconName,
  Input,
  PasswordInput,
  StatusBanner,
  useLoaded,
} from "../../ui";

interface AccountDialogProps {
  title: string;
  subtitle: string;
  icon: IconName;
  /** Returns the message for its success. */
  save: () => Promise<string>;
  canSave: boolean;
  loadError?: string | false;
  onClose: () => void;
  children: ReactNode;
}

function AccountDialog({ save, canSave, loadError, children, ...frame }: AccountDialogProps) {
  const [outcome, setOutcome] = useState<{ busy?: boolean; success?: string; error?: unknown }>({});
  const { busy, success, error } = outcome;

  async function submit() {
    if (busy || !canSave) return;
    setOutcome({ busy: true });
    setOutcome(
      await save().then(
        (success) => ({ success }),
        (error) => ({ error }),
      ),
    );
  }

  return (
    <Dialog
      {...frame}
      size="small"
      closeLabel="Close account dialog"
      busy={busy}
      onSubmit={submit}
      footer={
        <>
          <Button disabled={busy} onClick={frame.onClose}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" disabled={busy || !canSave}>
            {busy ? "Saving…" : frame.title}
          </Button>
        </>
      }
    >
      <fieldset className="stack" disabled={busy} onChange={() => setOutcome({ error })}>
        {children}
      </fieldset>
      <StatusBanner variant="danger" message={error || loadError} />
      <StatusBanner message={success} />
    </Dialog>
  );
}

export function ProfileDialog({ onClose }: { onClose: () => void }) {
  const { value: session, loading, error } = useLoaded(readAuthSession);
  const [typed, setTyped] = useState<string>();
  const name = typed ?? session?.displayName ?? "";
  const loaded = Boolean(session?.userId);
  const whyNot =
    error === undefined
      ? "Sign in to load your profile."
      : "Could not load your profile. Close and reopen this dialog to retry.";

  async function save() {
    setTyped(await updateAccountProfile(name));
    return "Profile updated.";
  }

  return (
    <AccountDialog
      title="Update Profile"
      subtitle="Update cashier profile information for this POS."
      icon="user"
      save={save}
      canSave={loaded && name.trim() !== ""}
      loadError={!loading && !loaded && whyNot}
      onClose={onClose}
    >
      <Field label="Full Name">
        <Input required maxLength={200} readOnly={!loaded} value={name} onValue={setTyped} />
      </Field>
      <Field label="Phone Number">
        <Input readOnly value={session?.phoneE164 ?? ""} />
      </Field>
      <Field label="Email">
        <Input readOnly value={session?.email ?? ""} />
      </Field>
      {loading && <small>Loading profile…</small>}
    </AccountDialog>
  );
}

const NO_PASSWORDS = { currentPassword: "", newPassword: "", confirmPassword: "" };

export function PasswordDialog({ onClose }: { onClose: () => void }) {
  const [passwords, setPasswords] = useState(NO_PASSWORDS);

  async function save() {
    if (passwords.newPassword !== passwords.confirmPassword) throw new Error("New passwords do not match.");
    await changeAccountPassword(passwords.currentPassword, passwords.newPassword);
    setPasswords(NO_PASSWORDS);
    return "Password changed.";
  }

  const passwordField = (name: keyof typeof passwords, label: string, help?: string) => (
    <Field label={label} hint={help}>
      <PasswordInput
        required
        id={`pos-account-${name}`}
        label={label}
        minLength={name === "newPassword" ? 8 : undefined}
        autoComplete={name === "currentPassword" ? "current-password" : "new-password"}
        value={passwords[name]}
        onValue={(value) => setPasswords({ ...passwords, [name]: value })}
      />
    </Field>
  );

  return (
    <AccountDialog
      title="Change Password"
      subtitle="Use a strong password to protect this cashier account."
      icon="lock"
      save={save}
      canSave
      onClose={onClose}
    >
      {passwordField("currentPassword", "Current Password")}
      {passwordField(
        "newPassword",
        "New Password",
        "At least 8 characters, including a letter, a number and a special character.",
      )}
      {passwordField("confirmPassword", "Confirm New Password")}
    </AccountDialog>
  );
}
