import { defineConfig } from "vitest/config";

const realProcesses = { testTimeout: 120_000, hookTimeout: 60_000 };

export default defineConfig({
  test: {
    projects: [
      {
        test: {
          name: "page",
          include: ["renderer/**/*.test.{ts,tsx}"],
          environment: "jsdom",
          setupFiles: ["renderer/src/testing/setup.ts"],
          testTimeout: 30_000,
        },
      },
      {
        test: {
          name: "scenarios",
          include: ["tests/{scenarios,trading-day}/**/*.test.ts"],
          ...realProcesses,
        },
      },
      { test: { name: "window", include: ["tests/window/**/*.test.ts"], ...realProcesses } },
    ],
  },
});
