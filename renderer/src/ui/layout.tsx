import type { ComponentProps, ReactNode } from "react";
import { formatDateLabel, formatTimeLabel } from "../pricing/format";
import { KeyHint } from "./Button";
import { classes } from "./classes";
import type { Tone } from "./feedback";
import { useNow } from "./hooks";
import { Icon, type IconName } from "./Icon";

export interface ShortcutButton {
  keys: string;
  label: string;
  run: () => void;
  disabled?: boolean;
}

export function CounterClock() {
  const now = useNow(15_000);
  return (
    <time className="counter-clock" dateTime={now.toISOString()}>
      <Icon name="clock" />
      {`${formatDateLabel(now)} \u00a0 ${formatTimeLabel(now)}`}
    </time>
  );
}

/** A sale's own moment, which must not pass for the clock's: a reprint shows when the sale was made. */
function SoldAt({ at }: { at: Date }) {
  return (
    <time className="counter-clock" dateTime={at.toISOString()}>
      <Icon name="bi-receipt" />
      {`Sold ${formatDateLabel(at)} \u00a0 ${formatTimeLabel(at)}`}
    </time>
  );
}

interface ScreenProps {
  /** The footer's buttons. They show the keys; `useShortcuts` binds them. */
  shortcuts: ShortcutButton[];
  /** When the sale shown was made, shown in place of the clock. */
  soldAt?: Date;
  className?: string;
  children: ReactNode;
}

/** What lies below the top navigation: a column of content, then the shortcut bar. */
export function Screen({ shortcuts, soldAt, className, children }: ScreenProps) {
  return (
    <main className={classes("pos-app", className)}>
      <div className="screen-content">{children}</div>
      <footer className="shortcut-bar">
        <span className="shortcut-title">Keyboard Shortcuts:</span>
        {shortcuts.map(({ keys, label, run, disabled }) => (
          <button key={keys} type="button" tabIndex={-1} disabled={disabled} onClick={() => run()}>
            <KeyHint>{keys}</KeyHint>
            {label}
          </button>
        ))}
        {soldAt ? <SoldAt at={soldAt} /> : <CounterClock />}
      </footer>
    </main>
  );
}

interface HeadingProps {
  title: ReactNode;
  subtitle?: ReactNode;
  /** Stands before the title: a back button. */
  before?: ReactNode;
  /** Actions at the far end. */
  children?: ReactNode;
}

export function ScreenHeader({ title, subtitle, before, children }: HeadingProps) {
  return (
    <header className="screen-header">
      {before}
      <div className="screen-title">
        <h1>{title}</h1>
        {subtitle && <p>{subtitle}</p>}
      </div>
      {children}
    </header>
  );
}

interface CardProps extends Omit<ComponentProps<"section">, "title"> {
  title?: string;
  icon?: IconName;
  actions?: ReactNode;
  /** The content reaches the edges and takes the height that is left: for a table. */
  flush?: boolean;
}

export function Card({ title, icon, actions, flush, className, children, ...rest }: CardProps) {
  return (
    <section className={classes("card", flush && "card-flush", className)} aria-label={title} {...rest}>
      {title && (
        <header className="card-header">
          {icon && <Icon name={icon} />}
          <h2>{title}</h2>
          {actions}
        </header>
      )}
      {flush ? children : <div className="card-body">{children}</div>}
    </section>
  );
}

/** Search and filters above a table. */
export function Toolbar({ children }: { children: ReactNode }) {
  return <div className="toolbar">{children}</div>;
}

export function Metrics({ children }: { children: ReactNode }) {
  return <div className="metrics">{children}</div>;
}

export function Metric(props: {
  label: string;
  value: ReactNode;
  detail?: string;
  icon?: IconName;
  tone?: Tone;
}) {
  return (
    <div className={classes("card metric", props.tone && `metric-${props.tone}`)}>
      {props.icon && (
        <span className={classes("icon-tile", props.tone && `tone-${props.tone}`)}>
          <Icon name={props.icon} />
        </span>
      )}
      <div>
        <span>{props.label}</span> <strong>{props.value}</strong>
        {props.detail && <small>{props.detail}</small>}
      </div>
    </div>
  );
}

/** A label with its value at the far end. `total` sets it off as the sum of those above. */
export function Figure({
  label,
  total,
  children,
}: {
  label: ReactNode;
  total?: boolean;
  children: ReactNode;
}) {
  return (
    <div className={classes("figure", total && "figure-total")}>
      <span>{label}</span> <strong>{children}</strong>
    </div>
  );
}

export function Figures({ children }: { children: ReactNode }) {
  return <div className="figures">{children}</div>;
}
