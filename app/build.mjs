// Bundles the app into one folder: index.html, app.js, app.css and favicon.svg.
// Usage: node build.mjs OUTDIR [NODE_MODULES]; node_modules defaults to the one beside this file.
import { copyFileSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const outdir = path.resolve(process.argv[2] ?? path.join(here, "dist"));
const modules = path.resolve(process.argv[3] ?? path.join(here, "node_modules"));
const esbuild = createRequire(path.join(modules, "noop.js"))("esbuild");

// CodeMirror's style-mod puts its rules in a <style> element, which the server's policy
// (style-src 'self') refuses; constructed style sheets are allowed, and every browser the app
// targets adopts them on documents too, not only on shadow roots.
const adoptedStyleSheets = {
  name: "adopted-style-sheets",
  setup(build) {
    build.onLoad({ filter: /style-mod[\\/]src[\\/]style-mod\.js$/ }, async (args) => {
      const { readFile } = await import("node:fs/promises");
      const source = await readFile(args.path, "utf8");
      const guard = "if (!root.head && root.adoptedStyleSheets && win.CSSStyleSheet)";
      if (!source.includes(guard)) throw new Error(`${args.path}: the style sheet guard moved; review the patch`);
      return { contents: source.replace(guard, "if (root.adoptedStyleSheets && win.CSSStyleSheet)"), loader: "js" };
    });
  },
};

mkdirSync(outdir, { recursive: true });
await esbuild.build({
  entryPoints: { app: path.join(here, "src/main.ts") },
  bundle: true,
  minify: true,
  // Modules split at each dynamic import: the notes list starts without the editor's code, which
  // loads (and compiles) when a note first opens.
  format: "esm",
  splitting: true,
  chunkNames: "chunk-[hash]",
  target: ["es2020", "chrome100", "firefox100", "safari15"],
  outdir,
  nodePaths: [modules],
  legalComments: "none",
  logLevel: "warning",
  plugins: [adoptedStyleSheets],
});
await esbuild.build({
  entryPoints: { app: path.join(here, "src/app.css") },
  bundle: true,
  minify: true,
  outdir,
  logLevel: "warning",
});
copyFileSync(path.join(here, "index.html"), path.join(outdir, "index.html"));
copyFileSync(path.join(here, "src/favicon.svg"), path.join(outdir, "favicon.svg"));
