import { errorText } from "../bridge/errors";

export function openRegisterErrorText(error: unknown): string {
  const text = errorText(error);
  if (/already bound|registered till/i.test(text)) {
    return "This counter is assigned to another POS. Please select an available counter.";
  }
  if (/pending|recover/i.test(text))
    return "Please finish syncing or recovering pending sales, then try again.";
  if (/network|connect|timeout|timed out/i.test(text)) {
    return "Unable to connect. Please check your connection and try again.";
  }
  return "Unable to open this register. Please refresh and try again. If this continues, contact support.";
}
