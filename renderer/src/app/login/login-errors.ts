import { errorText, reportedStatus } from "../../bridge/errors";

const NETWORK_TROUBLE = /network|fetch|timeout|dns|connection/i;

function meaningfulText(error: unknown): string {
  const text = errorText(error).trim();
  return /^(null|undefined)$/i.test(text) ? "" : text;
}

export function signInErrorText(error: unknown): string {
  const text = meaningfulText(error);
  const status = reportedStatus(text);
  if (!text) return "Unable to sign in. Please check your connection and try again.";
  if (
    status === 401 ||
    status === 403 ||
    /invalid credentials|unauthorized|live login rejected/i.test(text)
  ) {
    return "Invalid email/phone or password. Please enter the current live credentials for this merchant.";
  }
  if (/No offline login verifier/i.test(text)) {
    return "First login must be online. Connect to the internet and sign in once before offline login can work.";
  }
  if (
    /MERCHANT_DEVICE_LOCKED|locked to merchant|Refusing login for merchant|in use by another merchant/i.test(
      text,
    )
  ) {
    return "This POS is already in use by another merchant. Sign in with that merchant's account, or perform Factory Reset to set up this POS for a different merchant.";
  }
  return NETWORK_TROUBLE.test(text)
    ? "Network/API is unavailable. If this is first login, internet is required."
    : text;
}

export function forgotPasswordErrorText(error: unknown): string {
  const text = meaningfulText(error);
  if (!text) return "Unable to request password reset. Please check your connection and try again.";
  if (/required|email|phone/i.test(text)) {
    return "Enter registered email or phone number before requesting password reset.";
  }
  return NETWORK_TROUBLE.test(text) ? "Network/API is unavailable. Password reset requires internet." : text;
}

export function resetErrorText(error: unknown): string {
  return (
    errorText(error) || "Unable to reset local POS data. Please close and reopen the app, then try again."
  );
}
