import "./register.css";
import { useCallback, useEffect, useState } from "react";
import { ignore } from "../bridge/values";
import { refreshBootstrap } from "../commands/catalog";
import { listRegisters, openRegisterSession, type Register } from "../commands/registers";
import { formatMoney } from "../pricing";
import { chosen, signedInUser } from "../state/navigation";
import { registerOpened, signOut } from "../state/session";
import { requestManualRefresh } from "../state/sync-scheduler";
import {
  Badge,
  Button,
  Card,
  Choices,
  Field,
  FieldRow,
  Input,
  Note,
  Screen,
  ScreenHeader,
  StatusBanner,
  TextArea,
  useScreenRefresh,
  useShortcuts,
  useStore,
} from "../ui";
import { AmountInput } from "./AmountInput";
import { openRegisterErrorText } from "./open-register-errors";
import { RegisterDropdown } from "./RegisterDropdown";

const OPENING_CASH_CHIPS = [0, 2000, 5000, 10_000].map((value) => ({ value, label: formatMoney(value) }));

/** The store's registers, as fresh as the cloud can tell them. Undefined until they are read. */
function useRegisters(): Register[] | undefined {
  const [registers, setRegisters] = useState<Register[]>();
  const load = useCallback(() => {
    refreshBootstrap()
      .catch(ignore)
      .then(listRegisters)
      .then(setRegisters, () => setRegisters((known) => known ?? []));
  }, []);
  useEffect(load, [load]);
  useScreenRefresh(load);
  return registers;
}

export function OpenRegisterScreen() {
  const cashier = useStore(signedInUser)?.displayName || "Authenticated cashier";
  const loaded = useRegisters();
  const [registerId, setRegisterId] = useState(chosen.get().registerId);
  const [openingCash, setOpeningCash] = useState(0);
  const [note, setNote] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const registers = loaded ?? [];
  const register: Register | undefined =
    registers.find(({ id }) => id === registerId) ??
    registers.find(({ status }) => status === "AVAILABLE") ??
    registers[0];

  async function open() {
    if (busy) return;
    if (!register) return setError("No counter is available. Please refresh and try again.");
    setBusy(true);
    setError("");
    const till = {
      registerId: register.id,
      storeId: register.storeId ?? undefined,
      registerName: register.name,
    };
    await openRegisterSession({ ...till, cashier, openingCash, note }).then(registerOpened, (failure) =>
      setError(openRegisterErrorText(failure)),
    );
    setBusy(false);
  }

  useShortcuts({ Enter: open, Escape: signOut });

  return (
    <Screen
      shortcuts={[
        { keys: "Esc", label: "Cancel", run: signOut },
        { keys: "F5", label: "Refresh", run: requestManualRefresh },
        { keys: "Enter", label: "Open Register", run: open, disabled: busy || !register },
      ]}
    >
      <Card className="open-register">
        <ScreenHeader title="Open Register" subtitle="Start a counter session before taking sales.">
          <Badge tone="success" icon="cloud">
            Online - Ready
          </Badge>
        </ScreenHeader>
        <FieldRow>
          <div className="field">
            <span className="field-label">Register</span>
            <RegisterDropdown
              registers={registers}
              chosen={register}
              disabled={busy}
              onChoose={setRegisterId}
            />
          </div>
          <Field label="Cashier">
            <Input readOnly tabIndex={-1} className="input-large" icon="user" value={cashier} />
          </Field>
        </FieldRow>
        <Field label="Opening cash">
          <AmountInput autoFocus aria-label="Opening cash" value={openingCash} onValue={setOpeningCash} />
        </Field>
        <Choices
          label="Usual opening cash"
          choices={OPENING_CASH_CHIPS}
          value={openingCash}
          onValue={setOpeningCash}
        />
        <Field label="Opening note (optional)">
          <TextArea placeholder="Optional note for this register session..." value={note} onValue={setNote} />
        </Field>
        <Note icon="cloud" detail="You can keep selling if internet disconnects after opening.">
          Saved locally. Syncs automatically when online.
        </Note>
        {error && (
          <div ref={(alert) => alert?.scrollIntoView({ block: "nearest" })}>
            <StatusBanner variant="danger" message={error} />
          </div>
        )}
        <div className="register-actions">
          <small className="push">
            {loaded?.length === 0
              ? "No backend register cache found. Sign in online and sync bootstrap first."
              : "Open a register to start counter sales."}
          </small>
          <Button size="large" onClick={signOut}>
            Cancel
          </Button>
          <Button variant="success" size="large" keyHint="Enter" disabled={busy || !register} onClick={open}>
            {busy ? "Opening..." : "Open Register"}
          </Button>
        </div>
      </Card>
    </Screen>
  );
}
