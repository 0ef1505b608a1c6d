import type { OrderStatus } from "../commands/online-order";
import { Badge, type IconName, type Tone } from "../ui";

const LOOKS: Record<OrderStatus, [Tone, IconName]> = {
  NEW: ["warning", "bi-dot"],
  CUSTOMER_REVIEW: ["warning", "bi-dot"],
  CUSTOMER_APPROVED_PARTIAL: ["success", "check"],
  ACCEPTED: ["success", "check"],
  PREPARING: ["info", "bi-info-lg"],
  READY: ["info", "bi-info-lg"],
  HANDED_OVER: ["info", "bi-info-lg"],
  COMPLETED: ["neutral", "bi-dot"],
  CANCELLED: ["danger", "close"],
  REJECTED: ["danger", "close"],
};

export function OrderStatusBadge({ status }: { status: OrderStatus }) {
  const [tone, icon] = LOOKS[status];
  return (
    <Badge tone={tone} icon={icon} className={status.toLowerCase().replaceAll("_", "-")}>
      {status.replaceAll("_", " ")}
    </Badge>
  );
}
