import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["tests/scenarios/**/*.test.ts"],
    setupFiles: ["tests/fuzz/after-each-scenario.ts"],
    testTimeout: 300_000,
    hookTimeout: 60_000,
  },
});
