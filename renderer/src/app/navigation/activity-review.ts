import { useEffect, useRef, useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { type ActivityReport, readActivityReport, reviewActivity } from "../../commands/activity";

const RELOAD_INTERVAL_MS = 10_000;

/** The owner's walk through the cashiers' sessions: one page of them, one timeline, and its review. */
export function useActivityReview() {
  const [{ page, session }, setView] = useState({ page: 0, session: "" });
  const [loaded, setLoaded] = useState<{ session: string; report: ActivityReport }>();
  const [reason, setReason] = useState("");
  const [error, setError] = useState("");
  const [reviewError, setReviewError] = useState("");
  const [saving, setSaving] = useState(false);
  // Kept after a failure, so that trying again repeats the same review.
  const requestId = useRef<string>(undefined);

  useEffect(() => {
    if (saving) return;
    let generation = 0;
    async function load() {
      const mine = ++generation;
      try {
        const report = await readActivityReport(session || null, page);
        if (mine !== generation) return;
        setLoaded({ session, report });
        setError("");
      } catch (failure) {
        if (mine === generation)
          setError(friendlyErrorText(failure, "Could not load cashier activity. Retry."));
      }
    }
    const timer = setInterval(load, RELOAD_INTERVAL_MS);
    load();
    return () => {
      generation++;
      clearInterval(timer);
    };
  }, [session, page, saving]);

  function editReason(text: string) {
    requestId.current = undefined;
    setReason(text);
    setReviewError("");
  }

  function show(view: { page: number; session: string }) {
    editReason("");
    setView(view);
  }

  async function markReviewed() {
    if (!session || saving) return;
    setSaving(true);
    requestId.current ??= crypto.randomUUID();
    await reviewActivity(session, reason.trim(), requestId.current).then(
      () => editReason(""),
      (failure) =>
        setReviewError(friendlyErrorText(failure, "Review could not be confirmed. Retry the same review.")),
    );
    setSaving(false);
  }

  const events = (loaded?.session === session && loaded.report.events) || [];
  return {
    page,
    session,
    report: loaded?.report,
    events,
    reason,
    error: reviewError || error,
    saving,
    show,
    editReason,
    markReviewed,
  };
}
