import { randomBytes } from "node:crypto";
import { requireText } from "../checks";
import { publicRoute, refuse, route } from "../router";
import type { CloudState, Document, User } from "../state";

const MINIMUM_PASSWORD_LENGTH = 8;

function userView({ merchant }: CloudState, { password: _, ...user }: User) {
  return {
    ...user,
    status: "ACTIVE",
    membershipStatus: "ACTIVE",
    merchantId: merchant.id,
    merchantType: merchant.type.key,
    merchantSlug: merchant.slug,
  };
}

function issueTokens(state: CloudState, userId: string) {
  const accessToken = `access-${randomBytes(24).toString("base64url")}`;
  const refreshToken = `refresh-${randomBytes(24).toString("base64url")}`;
  state.accessTokens[accessToken] = userId;
  state.refreshTokens[refreshToken] = userId;
  return { accessToken, refreshToken };
}

function findUser(state: CloudState, body: Document) {
  const identifier = requireText(body, "identifier").trim().toLowerCase();
  const phone = identifier.replace(/[\s-]/g, "");
  return state.users.find((user) => user.email === identifier || user.phoneE164 === phone);
}

function requireDesktopClient(body: Document) {
  if (body.clientType !== "desktop") refuse(400, "clientType must be desktop");
}

export const authRoutes = [
  publicRoute("POST", "/merchant/auth/login", ({ state, body }) => {
    requireDesktopClient(body);
    const user = findUser(state, body);
    if (!user || user.password !== body.password) refuse(401, "Invalid credentials");
    return { ...issueTokens(state, user.id), user: userView(state, user) };
  }),

  // A refresh token is good for one use.
  publicRoute("POST", "/merchant/auth/refresh", ({ state, body }) => {
    requireDesktopClient(body);
    const spent = requireText(body, "refreshToken");
    const userId = state.refreshTokens[spent] ?? refuse(401, "Refresh token is invalid or already used");
    delete state.refreshTokens[spent];
    return issueTokens(state, userId);
  }),

  // The answer is the same for every identifier, so that it tells nobody which accounts exist.
  publicRoute("POST", "/merchant/auth/forgot-password", ({ body }) => {
    requireText(body, "identifier");
    return { requested: true, expiresInMinutes: 30 };
  }),

  route("GET", "/merchant/auth/me", ({ state, user }) => ({ user: userView(state, user) })),

  route("PATCH", "/merchant/auth/me", ({ state, user, body }) => {
    user.displayName = requireText(body, "displayName");
    return { user: userView(state, user) };
  }),

  route("POST", "/merchant/auth/change-password", ({ user, body }) => {
    const newPassword = requireText(body, "newPassword");
    if (body.currentPassword !== user.password) refuse(400, "Current password is incorrect");
    if (newPassword.length < MINIMUM_PASSWORD_LENGTH) refuse(400, "Use at least 8 characters");
    user.password = newPassword;
    user.mustChangePassword = false;
    return { changed: true };
  }),
];
