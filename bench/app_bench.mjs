// What the app's benchmark scripts share: their options (--binary, --modules, --corpus, --runs),
// the 10,000-note corpus made by gen_corpus.py when none is there, and the median of the runs.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { CHROMIUM } from "../tests/e2e/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

export const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};

// The program, playwright-core's folder (unless `browser` is false), the corpus and the number
// of runs; `corpusArguments` go to gen_corpus.py when it has to make the corpus.
export function benchInputs({ runs = "5", browser = true, corpusArguments = [] } = {}) {
  const inputs = {
    binary: path.resolve(option("binary", path.join(here, "..", "build", "quillbook"))),
    modules: path.resolve(option("modules", path.join(here, "..", "build", "app", "npm", "node_modules"))),
    corpus: path.resolve(option("corpus", "/tmp/corpus10k")),
    runs: Number(option("runs", runs)),
  };
  const needed = [["quillbook", inputs.binary]];
  if (browser) needed.push(["playwright-core", path.join(inputs.modules, "playwright-core")], ["chromium", CHROMIUM]);
  for (const [what, where] of needed) if (!existsSync(where)) throw new Error(`No ${what} at ${where}`);
  if (!existsSync(inputs.corpus)) {
    const generator = path.join(here, "..", "..", "shared", "bench", "gen_corpus.py");
    const made = spawnSync("python3", [generator, "--notes", "10000", ...corpusArguments, "--out", inputs.corpus], { stdio: "inherit" });
    if (made.status !== 0) throw new Error(`No corpus at ${inputs.corpus} and gen_corpus.py failed`);
  }
  return inputs;
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

export const since = (start) => performance.now() - start;

// Wall-clock milliseconds since the epoch: comparable between this process and the page's
// `performance.timeOrigin + performance.now()`.
export const wallClock = () => performance.timeOrigin + performance.now();

// Run in the page (as an init script, or through evaluate): notes in window.__qbPainted[key] the
// wall-clock time of the first frame painted after an element matching `selector` (and with
// `text` in it, when given) is in the document.
//
// Playwright's waitForSelector polls with a growing backoff (20, 50, 100, 100, then 500 ms apart)
// and each poll waits for the page's main thread, so the moment it returns is rounded up to its
// next poll: a figure taken then ran up to half a second late, by a different amount each run.
export function watchPainted({ key, selector, text }) {
  const painted = (window.__qbPainted ??= {});
  const found = () => [...document.querySelectorAll(selector)].some((e) => !text || e.textContent.includes(text));
  const note = () => requestAnimationFrame(() => setTimeout(() => (painted[key] = performance.timeOrigin + performance.now())));
  if (found()) return note();
  const observer = new MutationObserver(() => {
    if (!found()) return;
    observer.disconnect();
    note();
  });
  observer.observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
}

// The time watchPainted noted for `key`, once it has.
export async function paintedAt(page, key) {
  const handle = await page.waitForFunction((key) => window.__qbPainted?.[key], key, { polling: "raf", timeout: 60000 });
  return handle.jsonValue();
}

// Debian's Chromium, headless, through the playwright-core in `modules`. The omnibox's WebUI
// popup, and the preloading of the browser's own WebUI pages, are turned off: a headless browser
// never shows them, yet with them on it loaded about 400 of their modules in a renderer of their
// own alongside every page opened, taking a core of this 2-core machine from the page measured.
export function launchBrowser(modules) {
  const { chromium } = createRequire(path.join(modules, "noop.js"))("playwright-core");
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-sync",
      "--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup,PreloadTopChromeWebUI",
    ],
  });
}
