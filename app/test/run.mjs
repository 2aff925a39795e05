// Bundles each test/*.test.ts with esbuild and runs them with node's test runner.
// Usage: node test/run.mjs OUTDIR [NODE_MODULES]
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const outdir = path.resolve(process.argv[2] ?? path.join(here, "..", "dist-test"));
const modules = path.resolve(process.argv[3] ?? path.join(here, "..", "node_modules"));
const esbuild = createRequire(path.join(modules, "noop.js"))("esbuild");
const tests = readdirSync(here).filter((f) => f.endsWith(".test.ts"));
mkdirSync(outdir, { recursive: true });
await esbuild.build({
  entryPoints: tests.map((f) => path.join(here, f)),
  bundle: true,
  platform: "node",
  format: "esm",
  outdir,
  outExtension: { ".js": ".mjs" },
  nodePaths: [modules],
  logLevel: "warning",
});
const result = spawnSync(process.execPath, ["--test", ...tests.map((f) => path.join(outdir, f.replace(/\.ts$/, ".mjs")))], { stdio: "inherit" });
process.exit(result.status ?? 1);
