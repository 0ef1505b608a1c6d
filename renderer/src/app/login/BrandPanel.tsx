import { BrandMark, Icon, type IconName, Wordmark } from "../../ui";

const FEATURES: { icon: IconName; title: string; line: string }[] = [
  { icon: "barcode", title: "Scan and sell fast", line: "Quick product search and checkout" },
  { icon: "store", title: "Works with local inventory", line: "Keep selling, even offline" },
  { icon: "refresh", title: "Syncs when online", line: "Automatic and secure" },
];

export function BrandPanel() {
  return (
    <section className="login-brand">
      <BrandMark size={84} />
      <h2>
        <Wordmark />
      </h2>
      <p>Fast counter selling. Local-first sync.</p>
      <hr />
      {FEATURES.map(({ icon, title, line }) => (
        <div key={title} className="login-feature">
          <span className="icon-tile">
            <Icon name={icon} />
          </span>
          <div>
            <strong>{title}</strong>
            <span>{line}</span>
          </div>
        </div>
      ))}
      <span className="login-ready">
        <Icon name="bi-circle-fill" />
        Online • Ready
      </span>
    </section>
  );
}
