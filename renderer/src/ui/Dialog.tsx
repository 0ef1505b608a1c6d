import { type KeyboardEvent, type ReactNode, useId } from "react";
import { createPortal } from "react-dom";
import { IconButton } from "./Button";
import { classes } from "./classes";
import { useDialogFocus } from "./dialog-focus";
import { Icon, type IconName } from "./Icon";

export interface DialogProps {
  title: string;
  subtitle?: ReactNode;
  icon?: IconName;
  /** The dialog's name for assistive technology, when that is not its title. */
  label?: string;
  /** 440, 620, 900 or 1200 px, as far as the window allows. */
  size?: "small" | "medium" | "large" | "wide";
  /** Asks about something that can't be undone. */
  alert?: boolean;
  /** Without it the dialog can't be dismissed. */
  onClose?: () => void;
  closeLabel?: string;
  /** Refuses to close while work is running. */
  busy?: boolean;
  closeOnEscape?: boolean;
  closeOnBackdrop?: boolean;
  /** Makes the dialog a form, which Enter or a button of type "submit" sends. */
  onSubmit?: () => void;
  onKeyDown?: (event: KeyboardEvent) => void;
  footer?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** A modal dialog above the whole page. Its body scrolls; its header and footer stay. */
export function Dialog(props: DialogProps) {
  const { title, subtitle, icon, label, size = "medium", alert, onClose, busy, onSubmit, footer } = props;
  const { closeLabel = "Close", closeOnEscape = true } = props;
  const close = busy ? undefined : onClose;
  const ref = useDialogFocus(closeOnEscape ? close : undefined);
  const titleId = useId();

  const content = (
    <>
      {props.children && <div className="dialog-body">{props.children}</div>}
      {footer && <footer className="dialog-footer">{footer}</footer>}
    </>
  );
  const frame = {
    role: alert ? "alertdialog" : "dialog",
    "aria-modal": true,
    "aria-label": label,
    "aria-labelledby": label ? undefined : titleId,
    onKeyDown: (event: KeyboardEvent) => {
      if (ref.current?.contains(event.target as Node)) props.onKeyDown?.(event);
    },
  };

  return createPortal(
    <div
      className="modal-backdrop"
      onPointerDown={(event) => props.closeOnBackdrop && event.target === event.currentTarget && close?.()}
    >
      <div
        ref={ref}
        tabIndex={-1}
        className={classes("dialog", `dialog-${size}`, props.className)}
        {...frame}
      >
        <header className="dialog-header">
          {icon && (
            <span className={classes("icon-tile", alert && "tone-danger")}>
              <Icon name={icon} />
            </span>
          )}
          <div>
            <h2 id={titleId}>{title}</h2>
            {subtitle && <p>{subtitle}</p>}
          </div>
          {onClose && (
            <IconButton
              icon="close"
              label={closeLabel}
              title={closeOnEscape ? "Close (Esc)" : closeLabel}
              disabled={busy}
              onClick={onClose}
            />
          )}
        </header>
        {onSubmit ? (
          <form
            onSubmit={(event) => {
              event.preventDefault();
              event.stopPropagation();
              onSubmit();
            }}
          >
            {content}
          </form>
        ) : (
          content
        )}
      </div>
    </div>,
    document.body,
  );
}
