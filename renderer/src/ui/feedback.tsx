import type { ReactNode } from "react";
import { friendlyErrorText } from "../bridge/errors";
import { IconButton } from "./Button";
import { classes } from "./classes";
import { Icon, type IconName } from "./Icon";

export type Tone = "neutral" | "info" | "success" | "warning" | "danger";

const BANNER_ICONS = {
  success: "check",
  pending: "bi-hourglass-split",
  danger: "bi-exclamation-circle",
} as const;

interface StatusBannerProps {
  /** A sentence or a failure; nothing is shown without one. */
  message: unknown;
  variant?: keyof typeof BANNER_ICONS;
  onDismiss?: () => void;
  /** An action beside the message. */
  children?: ReactNode;
}

export function StatusBanner({ message, variant = "success", onDismiss, children }: StatusBannerProps) {
  if (!message) return null;
  return (
    <div className={`status-banner status-${variant}`} role={variant === "danger" ? "alert" : "status"}>
      <Icon name={BANNER_ICONS[variant]} />
      <span>{friendlyErrorText(message)}</span>
      {children}
      {onDismiss && <IconButton icon="close" size="small" label="Dismiss message" onClick={onDismiss} />}
    </div>
  );
}

interface BadgeProps {
  tone?: Tone;
  icon?: IconName;
  title?: string;
  className?: string;
  children: ReactNode;
}

export function Badge({ tone = "neutral", icon, title, className, children }: BadgeProps) {
  return (
    <span className={classes("status-badge", `tone-${tone}`, className)} title={title}>
      {icon && <Icon name={icon} />}
      {children}
    </span>
  );
}

/** A quiet remark with an optional second line. */
export function Note(props: { icon?: IconName; tone?: Tone; detail?: ReactNode; children: ReactNode }) {
  return (
    <div className={`note tone-${props.tone ?? "info"}`}>
      <Icon name={props.icon ?? "info"} />
      <div>
        <span>{props.children}</span>
        {props.detail && <small>{props.detail}</small>}
      </div>
    </div>
  );
}

export function EmptyState(props: { icon?: IconName; title: string; children?: ReactNode }) {
  return (
    <div className="empty-state" role="status">
      <span className="icon-tile">
        <Icon name={props.icon ?? "search"} />
      </span>
      <strong>{props.title}</strong>
      {props.children && <div>{props.children}</div>}
    </div>
  );
}

export function LoadingState({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="empty-state" role="status" aria-busy="true">
      <span className="spinner" />
      <strong>{title}</strong>
      {children && <div>{children}</div>}
    </div>
  );
}
