import { Button, Card, LoadingState, ScreenHeader, StatusBanner } from "../../ui";
import { useRemote } from "../hooks";
import { cloud } from "../requests";
import type { Vendor } from "../types";
import { VendorEditor } from "./VendorEditor";

/** Without an id it adds a vendor. */
export function VendorEditPage({ vendorId, onDone }: { vendorId?: string; onDone(): void }) {
  const vendor = useRemote(
    async () => (vendorId ? cloud.get<Vendor>(`/merchant/vendors/${vendorId}`) : undefined),
    [vendorId],
  );
  return (
    <>
      <ScreenHeader
        title={vendorId ? "Edit Vendor" : "Add Vendor"}
        subtitle="Supplier identity, contact details and purchase defaults."
      >
        <Button icon="back" onClick={onDone}>
          Back to Vendors
        </Button>
      </ScreenHeader>
      {vendor.loading && <LoadingState title="Loading vendor..." />}
      <StatusBanner
        variant="danger"
        message={vendor.error && "Unable to load vendor. Please reopen this screen."}
      />
      {!vendor.loading && !vendor.error && (
        <VendorEditor
          vendor={vendor.value}
          onCancel={onDone}
          onSaved={onDone}
          frame={({ onSubmit, footer, children }) => (
            <form
              onSubmit={(event) => {
                event.preventDefault();
                onSubmit();
              }}
            >
              <Card>
                {children}
                <div className="row end">{footer}</div>
              </Card>
            </form>
          )}
        />
      )}
    </>
  );
}
