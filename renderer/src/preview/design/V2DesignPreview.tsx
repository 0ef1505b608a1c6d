import { useState } from "react";
import { Brand, Button, Card, classes, Dialog, Figure, Figures, Screen, ScreenHeader, Table } from "../../ui";
import { POPUPS, type PopupId, type SampleView, VIEWS, type ViewId } from "./sample-views";

const SECTIONS: [ViewId, string][] = [
  ["counter", "Counter"],
  ["online-orders", "Online Orders"],
  ["sales-history", "Sales History"],
  ["close-register", "Register"],
];

/** A mock-up to click through. Every figure is fixed; it calls no command and stores nothing. */
export function V2DesignPreview() {
  const [{ view, popup }, setShown] = useState<{ view: ViewId; popup?: PopupId }>({ view: "sign-in" });
  const go = (target: ViewId | PopupId) =>
    setShown(target === "refund" || target === "notify" ? { view, popup: target } : { view: target });

  if (view === "sign-in") {
    return (
      <div className="startup-splash">
        <Brand size={64} />
        <Button size="large" onClick={() => go("open-register")}>
          Login to POS
        </Button>
      </div>
    );
  }
  return (
    <div className="workspace" style={{ color: "var(--v2-text, #3c414d)" }}>
      <header className="top-navigation">
        <Brand />
        <nav>
          {SECTIONS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              className={classes("top-button", id === view && "active")}
              onClick={() => go(id)}
            >
              {label}
            </button>
          ))}
        </nav>
      </header>
      <View view={VIEWS[view]} go={go} />
      {popup && (
        <Dialog
          title={POPUPS[popup].title}
          onClose={() => go(view)}
          footer={
            <Button variant="primary" onClick={() => go(POPUPS[popup].target)}>
              {POPUPS[popup].action}
            </Button>
          }
        >
          <SampleTable {...POPUPS[popup].table} />
        </Dialog>
      )}
    </div>
  );
}

function View({ view, go }: { view: SampleView; go: (target: ViewId | PopupId) => void }) {
  const { title, subtitle, figures, actions, shortcuts = [] } = view;
  return (
    <Screen
      shortcuts={shortcuts.map(([keys, label, target]) => ({ keys, label, run: () => target && go(target) }))}
    >
      <ScreenHeader title={title} subtitle={subtitle} />
      <div className="split">
        <Card flush>
          <SampleTable {...view} />
        </Card>
        <Card>
          <Figures>
            {figures.map(([label, value], index) => (
              <Figure key={label} label={label} total={index === figures.length - 1}>
                {value}
              </Figure>
            ))}
          </Figures>
          {actions.map(([label, target], index) => (
            <Button
              key={label}
              variant={index === actions.length - 1 ? "primary" : "secondary"}
              onClick={() => go(target)}
            >
              {label}
            </Button>
          ))}
        </Card>
      </div>
    </Screen>
  );
}

function SampleTable({ columns, rows }: Pick<SampleView, "columns" | "rows">) {
  return (
    <Table columns={columns}>
      {rows.map((row) => (
        <tr key={row[0]}>
          {columns.map((column, index) => (
            <td key={column}>{row[index]}</td>
          ))}
        </tr>
      ))}
    </Table>
  );
}
