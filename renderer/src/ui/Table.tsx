import type { ReactNode } from "react";
import { Button } from "./Button";
import { classes } from "./classes";

export interface Column {
  label: ReactNode;
  /** Give the column's cells the same class name. */
  align?: "numeric" | "center";
  width?: number | string;
  title?: string;
}

interface TableProps {
  label?: string;
  /** A text is a plain column; false leaves one out. */
  columns: (string | Column | false)[];
  /** Shown below the heads in place of rows. */
  empty?: ReactNode;
  className?: string;
  /** The `tr` elements. One of class "selected" is highlighted. */
  children?: ReactNode;
}

/** A table that scrolls under its heads and fills the space left in a card or dialog. */
export function Table({ label, columns, empty, className, children }: TableProps) {
  const heads = columns
    .filter((column) => column !== false)
    .map((column, position) => ({ position, ...(typeof column === "string" ? { label: column } : column) }));
  return (
    <div className="table-scroll">
      <table className={classes("table", className)} aria-label={label}>
        <thead>
          <tr>
            {heads.map(({ position, label, align, width, title }: Column & { position: number }) => (
              <th key={position} className={align} style={{ width }} title={title}>
                {label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{empty ? null : children}</tbody>
      </table>
      {empty}
    </div>
  );
}

/** A column of figures. */
export function numeric(label: ReactNode, width?: number | string): Column {
  return { label, align: "numeric", width };
}

/** The rows of one page, counted from 1, with the positions that a footer names. */
export function pageOf<T>(rows: T[], wanted: number, size: number) {
  const pages = Math.max(1, Math.ceil(rows.length / size));
  const page = Math.min(wanted, pages);
  const start = (page - 1) * size;
  const shown = rows.slice(start, start + size);
  return { rows: shown, page, pages, first: shown.length > 0 ? start + 1 : 0, last: start + shown.length };
}

interface PaginationProps {
  page: number;
  pages: number;
  onPage: (page: number) => void;
  summary?: ReactNode;
  position?: string;
  previous?: string;
  next?: string;
  disabled?: boolean;
}

export function Pagination(props: PaginationProps) {
  const { page, pages, onPage, disabled, position = `Page ${page} of ${pages}` } = props;
  return (
    <div className="pagination">
      <span>{props.summary}</span>
      <Button size="small" disabled={disabled || page <= 1} onClick={() => onPage(page - 1)}>
        {props.previous ?? "Previous"}
      </Button>
      <b>{position}</b>
      <Button size="small" disabled={disabled || page >= pages} onClick={() => onPage(page + 1)}>
        {props.next ?? "Next"}
      </Button>
    </div>
  );
}
