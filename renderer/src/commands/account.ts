import { raise } from "../bridge/events";
import { invokeLogged } from "../bridge/native";
import { managementModules } from "../bridge/permissions";

export interface MerchantUser {
  id: string;
  displayName?: string | null;
  merchantId: string;
  membershipKind?: string | null;
  permissions?: string[] | null;
}

export interface LoginResult {
  mode: "live" | "offline";
  user: MerchantUser;
}

export interface AuthSessionState extends Omit<MerchantUser, "id"> {
  userId?: string | null;
  merchantType?: string | null;
  email?: string | null;
  phoneE164?: string | null;
  hasOfflineVerifier?: boolean;
  liveRejectedAt?: string | null;
  mustChangePassword?: boolean;
}

export function login(input: { identifier: string; password: string; rememberDevice: boolean }) {
  return invokeLogged<LoginResult>("pos_login", { input });
}

export function readAuthSession() {
  return invokeLogged<AuthSessionState | null>("pos_read_auth_session");
}

export function readRememberedPassword(identifier: string) {
  return invokeLogged<string | null>("pos_read_remembered_password", { identifier });
}

export async function canOpenManagement(): Promise<boolean> {
  return managementModules(await readAuthSession()).length > 0;
}

export async function forgotPassword(typed: string) {
  const identifier = typed.trim();
  if (!identifier) throw new Error("Email or phone number is required before requesting password reset.");
  await invokeLogged("pos_forgot_password", { input: { identifier } });
}

/** Returns the name as it was saved, and tells the page about it. */
export async function updateAccountProfile(displayName: string): Promise<string> {
  const saved = await invokeLogged<string>("pos_update_account_profile", { displayName });
  raise("brimvale:pos-profile-updated", saved);
  return saved;
}

export function changeAccountPassword(currentPassword: string, newPassword: string) {
  return invokeLogged("pos_change_account_password", { currentPassword, newPassword });
}

export function resetLocalData(discardPending = false) {
  return invokeLogged("pos_reset_local_data", { discardPending });
}
