// What every end-to-end test needs: a collection of its own in a HOME of its own, `quillbook serve`
// on a free loopback port, Debian's Chromium driven by playwright-core, and a tiny runner that
// prints one line per case and the closing "N passed, N failed".
//
// Environment (set by ctest): QB_QUILLBOOK_BINARY, QB_NODE_MODULES (where playwright-core is
// installed), QB_E2E_ARTIFACTS (screenshots go there).
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

export const CHROMIUM = "/usr/bin/chromium";
export const SKIP = 77;

const binary = process.env.QB_QUILLBOOK_BINARY;
const modules = process.env.QB_NODE_MODULES;
const artifacts = process.env.QB_E2E_ARTIFACTS ?? path.join(os.tmpdir(), "quillbook-e2e");

export function requireEnvironment() {
  if (!binary || !existsSync(binary)) throw new Error(`QB_QUILLBOOK_BINARY names no program: ${binary}`);
  if (!modules || !existsSync(path.join(modules, "playwright-core"))) {
    throw new Error(`QB_NODE_MODULES holds no playwright-core: ${modules}`);
  }
  if (!existsSync(CHROMIUM)) {
    console.log(`skipped: ${CHROMIUM} is not installed (scripts/install-deps installs it)`);
    process.exit(SKIP);
  }
}

// A collection folder holding `files` (relative path → text), with a HOME beside it so the index,
// settings and logs of the test never touch the user's.
export function makeCollection(files) {
  const root = mkdtempSync(path.join(os.tmpdir(), "qb-e2e-"));
  const home = path.join(root, "home");
  const folder = path.join(root, "notes");
  mkdirSync(home, { recursive: true });
  for (const [name, text] of Object.entries(files)) {
    const file = path.join(folder, name);
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, text);
  }
  mkdirSync(folder, { recursive: true });
  return {
    root,
    home,
    folder,
    file: (name) => path.join(folder, name),
    read: (name) => readFileSync(path.join(folder, name), "utf8"),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

// Starts `quillbook serve` and resolves with the URL it prints (token included). A benchmark
// passes its own program and a longer wait (its first launch indexes a large corpus).
// `env` adds variables, such as QB_TEST_CLOCK, which pins the server's "now".
export function startServer(collection, { program = binary, timeoutMs = 30000, env: extra = {} } = {}) {
  const env = { ...process.env, ...extra, HOME: collection.home };
  for (const key of Object.keys(env)) if (key.startsWith("XDG_")) delete env[key];
  // The app serves registered collections only; the fixture is one in its own HOME.
  const added = spawnSync(program, ["collections", "add", collection.folder, "--mode", "quillbook"], { env, encoding: "utf8" });
  if (added.status !== 0) {
    return Promise.reject(new Error(`quillbook collections add failed:\n${added.stdout}${added.stderr}`));
  }
  const child = spawn(program, ["serve", "--port", "0", "--path", collection.folder], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGTERM");
      reject(new Error(`quillbook serve printed no URL within ${timeoutMs / 1000} s:\n${output}`));
    }, timeoutMs);
    const onData = (chunk) => {
      output += chunk.toString();
      const match = output.match(/Quillbook is running at (http:\/\/\S+)/);
      if (!match) return;
      clearTimeout(timer);
      const url = new URL(match[1]);
      resolve({
        url: match[1],
        origin: url.origin,
        output: () => output,
        stop: () =>
          new Promise((done) => {
            if (child.exitCode !== null) return done(child.exitCode);
            child.once("exit", (code) => done(code));
            child.kill("SIGTERM");
          }),
      });
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (chunk) => (output += chunk.toString()));
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`quillbook serve exited with ${code}:\n${output}`));
    });
  });
}

export async function launchBrowser(collection) {
  const { chromium } = createRequire(path.join(modules, "noop.js"))("playwright-core");
  const profile = path.join(collection.root, "chromium-profile");
  return chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // A headless browser never shows the omnibox popup, yet it loaded the popup's WebUI (about
      // 400 modules, in a renderer of its own) alongside every page opened.
      "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup,PreloadTopChromeWebUI",
    ],
  });
}

export async function screenshot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}

// Polls until `check` returns a truthy value or `ms` pass; the last failure explains the timeout.
export async function eventually(check, ms, what) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`${what} did not happen within ${ms} ms${last ? `: ${last.message}` : ""}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// Opens the app the way a user does: the printed link, which trades the token for the cookie.
export async function openApp(context, server) {
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector(".sidebar");
  page.errors = errors;
  return page;
}

// The editor's text as CodeMirror holds it (the DOM shows only what is in view).
export function editorText(page) {
  return page.evaluate(() => {
    const lines = [...document.querySelectorAll(".cm-content .cm-line")];
    return lines.map((l) => l.textContent).join("\n");
  });
}

// Runs each case against a fresh collection, server and browser; prints TAP-like lines and the
// closing count, and exits non-zero when any case failed. A case's optional fourth element holds
// the server's extra environment ({ env }).
export async function run(cases) {
  requireEnvironment();
  let passed = 0;
  let failed = 0;
  for (const [name, fixture, body, options = {}] of cases) {
    const collection = makeCollection(fixture);
    let server;
    let context;
    try {
      server = await startServer(collection, { env: options.env });
      context = await launchBrowser(collection);
      const page = await openApp(context, server);
      try {
        await body({ page, server, collection, context });
        assert(page.errors.length === 0, `the page threw: ${page.errors.join("; ")}`);
      } finally {
        await screenshot(page, name.replace(/[^A-Za-z0-9]+/g, "-")).catch(() => undefined);
      }
      console.log(`ok - ${name}`);
      passed++;
    } catch (error) {
      console.log(`not ok - ${name}\n  ${String(error.stack ?? error).replace(/\n/g, "\n  ")}`);
      if (server) console.log(`  server output:\n  ${server.output().replace(/\n/g, "\n  ")}`);
      failed++;
    } finally {
      await context?.close().catch(() => undefined);
      await server?.stop();
      if (!failed) collection.remove();
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}
