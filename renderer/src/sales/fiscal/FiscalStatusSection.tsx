import "./fiscal.css";
import qrcode from "qrcode-generator";
import { useEffect, useMemo, useState } from "react";
import { onWindowEvents } from "../../bridge/events";
import { hasNativeShell, invokeNative } from "../../bridge/native";
import {
  buildFiscalLines,
  defaultFiscalStatus,
  type FiscalDocument,
  type FiscalLine,
  type FiscalStatusReply,
  pendingFiscalLines,
  withHighestRevisions,
} from "./fiscal-lines";

const POLL_INTERVAL_MS = 15_000;
const QUIET_ZONE = 4;

/** The fiscal lines of a sale and its refunds, kept current while they are shown. */
export function useFiscalLines(localSaleId: string): FiscalLine[] {
  const [last, setLast] = useState<{ localSaleId: string; status: FiscalStatusReply }>();

  useEffect(() => {
    const seen = new Map<string, FiscalDocument>();
    let status = defaultFiscalStatus();
    let reading = false;
    let stopped = false;

    async function read() {
      if (reading || !hasNativeShell()) return;
      reading = true;
      status = await invokeNative<FiscalStatusReply>("pos_fiscal_status", { localSaleId }).then(
        (reply) => withHighestRevisions(reply, seen),
        () => ({ enabled: status.enabled, environment: status.environment }),
      );
      reading = false;
      if (!stopped) setLast({ localSaleId, status });
    }

    const timer = setInterval(read, POLL_INTERVAL_MS);
    const stopListening = onWindowEvents(["online", "focus"], read);
    read();
    return () => {
      stopped = true;
      clearInterval(timer);
      stopListening();
    };
  }, [localSaleId]);

  return last?.localSaleId === localSaleId ? buildFiscalLines(last.status) : pendingFiscalLines();
}

export function FiscalStatusSection({ lines }: { lines: FiscalLine[] }) {
  if (lines.length === 0) return null;
  return (
    <section className="fiscal-status" aria-label="Fiscal status">
      {lines.map(({ key, text, qrData }) => (
        <div key={key}>
          <small>{text}</small>
          {qrData && <FiscalQrCode data={qrData} />}
        </div>
      ))}
    </section>
  );
}

function encode(data: string): { size: number; path: string } | undefined {
  if (!/^[ -~]{1,512}$/.test(data)) return undefined;
  const code = qrcode(0, "L");
  code.addData(data, "Byte");
  code.make();

  const modules = code.getModuleCount();
  let path = "";
  for (let row = 0; row < modules; row++) {
    for (let column = 0; column < modules; column++) {
      if (code.isDark(row, column)) path += `M${column + QUIET_ZONE},${row + QUIET_ZONE}h1v1h-1z`;
    }
  }
  return { size: modules + 2 * QUIET_ZONE, path };
}

function FiscalQrCode({ data }: { data: string }) {
  const code = useMemo(() => encode(data), [data]);
  if (!code) return <small>QR unavailable</small>;
  return (
    <svg
      role="img"
      aria-label="Server accepted FBR invoice QR"
      width={128}
      height={128}
      viewBox={`0 0 ${code.size} ${code.size}`}
      shapeRendering="crispEdges"
    >
      <rect width={code.size} height={code.size} fill="#fff" />
      <path d={code.path} fill="#000" />
    </svg>
  );
}
