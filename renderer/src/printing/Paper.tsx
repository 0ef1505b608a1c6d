import "./paper.css";

export type PaperRow = [label: string, value: string];

/** A block of labels and values on an `article` of class "paper". */
export function PaperRows({ rows, className }: { rows: PaperRow[]; className?: string }) {
  if (rows.length === 0) return null;
  return (
    <section className={className}>
      {rows.map(([label, value]) => (
        <p key={label} className="paper-row">
          <span>{label}</span> <span>{value}</span>
        </p>
      ))}
    </section>
  );
}
