import "./login.css";
import { type FormEvent, type MouseEvent, useEffect, useRef, useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { support, websiteName } from "../../bridge/settings";
import { exitApp } from "../../state/session";
import {
  Button,
  Checkbox,
  CounterClock,
  classes,
  Field,
  focusAndSelect,
  Icon,
  Input,
  KEYS_AS_TYPED,
  Note,
  PasswordInput,
  useShortcuts,
  useStore,
} from "../../ui";
import { useAppVersion } from "../app-version";
import { useRevealedBy } from "../hidden-shortcuts";
import { BrandPanel } from "./BrandPanel";
import { FactoryResetDialog } from "./FactoryResetDialog";
import {
  createLoginForm,
  factoryReset,
  type LoginForm,
  prefill,
  requestPasswordReset,
  signIn,
} from "./login-form";

export function LoginScreen() {
  const [form] = useState(createLoginForm);
  const { running, status, error } = useStore(form);
  const [confirmingReset, setConfirmingReset] = useState(false);
  const resetShown = useRevealedBy("database-reset");
  const version = useAppVersion().value;
  const blocking = running === "sign-in" || running === "factory-reset";

  useEffect(() => void prefill(form), [form]);
  useShortcuts({ "Alt+X": exitApp });

  return (
    <main className="login-screen">
      <BrandPanel />
      <section className={classes("login-panel", error && "is-erroneous")}>
        <div className="login-actions">
          {support.website && (
            <a
              className="button button-ghost button-small"
              href={support.website}
              target="_blank"
              rel="noreferrer"
            >
              <Icon name="external" />
              {websiteName}
            </a>
          )}
          <Button variant="ghost" size="small" icon="refresh" onClick={() => location.reload()}>
            Reload
          </Button>
          <Button variant="ghost" size="small" icon="power" title="Exit App (Alt+X)" onClick={exitApp}>
            Exit App
          </Button>
          {resetShown && (
            <Button
              variant="danger"
              size="small"
              icon="trash"
              disabled={running !== ""}
              onClick={() => setConfirmingReset(true)}
            >
              Factory Reset
            </Button>
          )}
        </div>
        <SignInForm form={form} blocking={blocking} />
      </section>
      <footer>
        {version && <span>Version {version}</span>}
        <span>Powered by {websiteName || "Brimvale"}</span>
        <CounterClock />
      </footer>
      {blocking && status && <BusyOverlay resetting={running === "factory-reset"} status={status} />}
      {confirmingReset && (
        <FactoryResetDialog onClose={() => setConfirmingReset(false)} onConfirm={() => factoryReset(form)} />
      )}
    </main>
  );
}

function SignInForm({ form, blocking }: { form: LoginForm; blocking: boolean }) {
  const { identifier, password, rememberDevice, running, status, errorTitle, error, typed } = useStore(form);
  const identifierField = useRef<HTMLInputElement>(null);

  // The last operator's address arrives after the field has the focus: selected, the next cashier's
  // address replaces it instead of being added to its end. A click into it, which would put the caret
  // there, selects it too while nobody has typed.
  useEffect(() => {
    const field = identifierField.current;
    if (identifier && !typed && field === document.activeElement) field?.select();
  }, [identifier, typed]);
  function selectOffered(event: MouseEvent<HTMLInputElement>) {
    if (!identifier || typed || event.button !== 0) return;
    event.preventDefault();
    focusAndSelect(event.currentTarget);
  }

  function submit(event: FormEvent) {
    event.preventDefault();
    signIn(form);
  }

  return (
    <form id="login-form" className="login-form" onSubmit={submit} {...{ [KEYS_AS_TYPED]: true }}>
      <header>
        <h1>POS Login</h1>
        <p>Sign in to start counter sales.</p>
        <small>
          First sign-in requires internet. Enable Remember this device to continue without typing your
          password next time.
        </small>
      </header>
      <Field label="Email or phone number">
        <Input
          ref={identifierField}
          autoFocus
          required
          className="input-large"
          icon="mail"
          autoComplete="username"
          placeholder="name@example.com or +923001234567"
          value={identifier}
          onMouseDown={selectOffered}
          onValue={(identifier) => form.update({ identifier, password: "", typed: true })}
        />
      </Field>
      <Field label="Password">
        <PasswordInput
          key={identifier}
          required
          label="Password"
          className="input-large"
          autoComplete="current-password"
          placeholder="Enter your password"
          value={password}
          onValue={(password) => form.update({ password, typed: true })}
        />
      </Field>
      <div className="figure">
        <Checkbox
          label="Remember this device"
          checked={rememberDevice}
          onValue={(rememberDevice) => form.update({ rememberDevice, rememberTouched: true })}
        />
        <Button variant="link" disabled={running !== ""} onClick={() => requestPasswordReset(form)}>
          {running === "password-reset" ? "Sending..." : "Forgot password?"}
        </Button>
      </div>
      <Button variant="primary" size="large" type="submit" disabled={blocking}>
        {blocking ? "Please wait..." : "Login to POS"}
        <Icon name="arrowRight" />
      </Button>
      {status && !blocking && (
        <Note icon="cloud" detail={status}>
          Sync status
        </Note>
      )}
      <div className="login-message" role={error ? "alert" : undefined}>
        {error ? (
          <Note tone="danger" detail={friendlyErrorText(error, "")}>
            <strong>{errorTitle}</strong>
          </Note>
        ) : (
          <Note icon="shield">Secure local-first access for Brimvale POS</Note>
        )}
      </div>
      {(support.email || support.phone) && (
        <div className="login-help">
          <strong>Need help?</strong>
          {support.email && <a href={`mailto:${support.email}`}>{support.email}</a>}
          {support.phone && <a href={`tel:${support.phone.replaceAll(" ", "")}`}>Call Us: {support.phone}</a>}
        </div>
      )}
    </form>
  );
}

function BusyOverlay({ resetting, status }: { resetting: boolean; status: string }) {
  return (
    <div className="modal-backdrop">
      <div className="dialog dialog-small login-overlay" role="status">
        <h2>{resetting ? "Factory Resetting Brimvale POS" : "Syncing Brimvale POS"}</h2>
        <p>{status}</p>
        <progress />
        <small>
          {resetting
            ? "Please wait. Local database, browser storage, sessions, and cached app data are being cleared."
            : "Please wait. Large product catalogs and online orders can take a little time on first login."}
        </small>
      </div>
    </div>
  );
}
