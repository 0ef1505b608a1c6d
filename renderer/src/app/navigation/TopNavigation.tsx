import "./navigation.css";
import { useEffect, useState } from "react";
import { errorText } from "../../bridge/errors";
import { onWindowEvents } from "../../bridge/events";
import { canOpenManagement } from "../../commands/account";
import { goOnWithoutLostSales, markBooksGapDealtWith, readOutboxStatus } from "../../commands/sync";
import { navigate, showRegister } from "../../state/navigation";
import { exitApp, signOut } from "../../state/session";
import { describeOutbox, syncIndicator } from "../../state/sync-indicator";
import { scheduleSync } from "../../state/sync-scheduler";
import type { ScreenId } from "../../state/types";
import {
  Brand,
  Button,
  classes,
  Icon,
  type IconName,
  usePopoverTitle,
  useShortcuts,
  useStore,
} from "../../ui";
import { followNewOrderCount, newOrderCount } from "./new-order-count";
import { StoreMenu } from "./StoreMenu";

interface Action {
  label: string;
  icon: IconName;
  /** Pressed with Alt. */
  key: string;
  run: () => void;
  /** The screens on which this section is the active one. */
  screens?: RegExp;
}

const COUNTER: Action = {
  label: "Counter",
  icon: "cart",
  key: "1",
  run: () => navigate("counter"),
  screens: /^(counter|receipt)$/,
};
const ORDERS: Action = {
  label: "Online Orders",
  icon: "bi-bag",
  key: "2",
  run: () => navigate("online-orders"),
  screens: /^online-/,
};
const HISTORY: Action = {
  label: "Sales History",
  icon: "bi-receipt",
  key: "3",
  run: () => navigate("sales-history"),
  screens: /^sale/,
};
const INVENTORY: Action = {
  label: "Inventory",
  icon: "inventory",
  key: "4",
  run: () => navigate("inventory-receiving"),
  screens: /^inventory/,
};
const REGISTER: Action = {
  label: "Register",
  icon: "register",
  key: "5",
  run: showRegister,
  screens: /register$/,
};
const SESSION: Action[] = [
  { label: "Sign out", icon: "bi-box-arrow-right", key: "S", run: signOut },
  { label: "Exit App", icon: "power", key: "X", run: exitApp },
];

export function TopNavigation({ screen, ordersAllowed }: { screen: ScreenId; ordersAllowed: boolean }) {
  const managementAllowed = useManagementAccess();
  const sections = [
    COUNTER,
    ordersAllowed && ORDERS,
    HISTORY,
    managementAllowed && INVENTORY,
    REGISTER,
  ].filter((section) => section !== false);
  useEffect(() => (ordersAllowed ? followNewOrderCount() : undefined), [ordersAllowed]);
  useShortcuts(
    Object.fromEntries([...sections, ...SESSION].map(({ key, run }) => [`Alt+${key}`, () => run()])),
  );

  return (
    <header className="top-navigation">
      <Brand />
      <nav aria-label="POS sections">
        {sections.map((section) => (
          <NavigationButton key={section.key} action={section} active={section.screens?.test(screen)} />
        ))}
      </nav>
      <div className="top-status">
        <SyncPill />
        <StoreMenu />
        {SESSION.map((action) => (
          <NavigationButton key={action.key} action={action} />
        ))}
      </div>
    </header>
  );
}

/** Asks again whenever the window gets the focus. */
function useManagementAccess(): boolean {
  const [allowed, setAllowed] = useState(false);
  useEffect(() => {
    let latest = 0;
    async function ask() {
      const mine = ++latest;
      const answer = await canOpenManagement().catch(() => false);
      if (mine === latest) setAllowed(answer);
    }
    ask();
    return onWindowEvents(["focus"], ask);
  }, []);
  return allowed;
}

function NavigationButton({ action, active }: { action: Action; active?: boolean }) {
  const { label, icon, key, run } = action;
  return (
    <button
      type="button"
      className={classes("top-button", active && "active")}
      title={`${label} (Alt+${key})`}
      aria-current={active ? "page" : undefined}
      onClick={() => run()}
    >
      <Icon name={icon} />
      <span className="top-label">
        {label}
        <small aria-hidden="true">{`Alt + ${key}`}</small>
      </span>
      {action === ORDERS && <NewOrderBadge />}
    </button>
  );
}

function NewOrderBadge() {
  const count = useStore(newOrderCount) ?? 0;
  return (
    <span className={classes("order-count", count === 0 && "is-empty")} aria-hidden={count === 0}>
      {count > 99 ? "99+" : count}
    </span>
  );
}

function SyncPill() {
  const { label, summary, syncing, booksGap, mayGoOn } = useStore(syncIndicator);
  const { title, pointer } = usePopoverTitle(summary);
  const steps: OwnerStep[] = [];
  if (mayGoOn && !syncing) steps.push({ label: "Go on without the lost sales", run: goOnWithoutLostSales });
  if (booksGap && !syncing) steps.push({ label: "Dealt with", run: markBooksGapDealtWith });
  return (
    <div className="sync-status" {...pointer}>
      <button
        type="button"
        className={classes("sync-pill", label.startsWith("Online") && "is-well")}
        title={title}
        disabled={syncing}
        onClick={() => scheduleSync("manual")}
      >
        <Icon name={syncing ? "refresh" : "bi-circle-fill"} spin={syncing} />
        <span>{label}</span>
      </button>
      {steps.length > 0 ? (
        <OwnerStepsNotice summary={summary} steps={steps} />
      ) : (
        <div className="popover" role="tooltip">
          {summary}
        </div>
      )}
    </div>
  );
}

interface OwnerStep {
  label: string;
  run: () => Promise<unknown>;
}

/** What only an owner may do about the notice: a cashier is told so here. */
function OwnerStepsNotice({ summary, steps }: { summary: string; steps: OwnerStep[] }) {
  const [refusal, setRefusal] = useState("");
  async function take(step: OwnerStep) {
    try {
      await step.run();
      setRefusal("");
      syncIndicator.update(describeOutbox(await readOutboxStatus()));
    } catch (error) {
      setRefusal(errorText(error));
    }
  }
  return (
    <div className="popover">
      <p>{summary}</p>
      {refusal && (
        <p className="sync-refusal" role="alert">
          {refusal}
        </p>
      )}
      {steps.map((step) => (
        <Button key={step.label} size="small" onClick={() => void take(step)}>
          {step.label}
        </Button>
      ))}
    </div>
  );
}
