// The app in a real browser on the 10,000-note corpus: how long a person waits for
//   list     navigation to the notes list rendered (token link, redirect, page, first rows)
//   open1mb  opening a 1 MB note until the editor shows its text with the outline's row styling
//   outside  appending a line to an open note's file until the open page shows it
// each until the first frame painted with it, as the page itself notes. Prints the median and
// the spread of each over --runs runs. Not a ctest test: a benchmark.
//
//   node bench/app_perf.mjs [--binary build/quillbook] [--modules build/app/npm/node_modules]
//                           [--corpus /tmp/corpus10k] [--runs 5] [--verbose]
//
// --verbose lists the API answers of the first run's steps with the server's own time
// (its Server-Timing header) and when each arrived.
//
// Needs Debian's /usr/bin/chromium and the playwright-core the app's build installs (the build
// folder's app/npm/node_modules). The corpus (gen_corpus.py --notes 10000) is copied into a
// temporary folder with one generated 1 MB note added; `quillbook serve` runs on a free loopback
// port with a HOME of its own, so nothing outside that folder is read or written.
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { startServer } from "../tests/e2e/harness.mjs";
import { benchInputs, launchBrowser, median, paintedAt, since, wallClock, watchPainted } from "./app_bench.mjs";

const { binary, modules, corpus, runs } = benchInputs({ runs: "5" });

const BIG_ID = "B16B16B1-0000-4000-8000-000000000001";
const BIG_TITLE = "Big outline";

// About 1 MB of outline: sections of nested items and tasks, as a long-lived working note grows.
function bigNote() {
  const lines = ["---", `id: ${BIG_ID}`, "created: 2024-05-01T09:30:00Z", "---", `# ${BIG_TITLE}`, ""];
  let size = 0;
  for (let section = 1; size < 1024 * 1024; section++) {
    lines.push(`## Section ${section}`);
    for (let item = 1; item <= 12; item++) {
      const line =
        item % 4 === 0
          ? `- [ ] follow up item ${section}.${item} with the team #work`
          : item % 3 === 0
            ? `\t- detail ${section}.${item} under the item above, a little longer`
            : `- item ${section}.${item} of the running outline, see [[Meeting]]`;
      lines.push(line);
      size += line.length + 1;
    }
    lines.push("");
  }
  return lines.join("\n") + "\n";
}


const root = mkdtempSync(path.join(os.tmpdir(), "qb-app-perf-"));
const home = path.join(root, "home");
const folder = path.join(root, "notes");
mkdirSync(home, { recursive: true });
let server;
let browser;
try {
  cpSync(corpus, folder, { recursive: true });
  writeFileSync(path.join(folder, `${BIG_TITLE}.md`), bigNote());
  const started = performance.now();
  // The first launch indexes the whole corpus before it prints the link.
  server = await startServer({ folder, home }, { program: binary, timeoutMs: 600000 });
  console.log(`# quillbook serve ready after ${(since(started) / 1000).toFixed(1)} s (first index of the copy)`);

  browser = await launchBrowser(modules);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });

  // Each figure runs from the step's start in this process to the first frame painted with what
  // the person waits for, as the page notes it (watchPainted). `polled` keeps the moment
  // waitForSelector returned, for comparison with figures taken that way before.
  const figures = { list: [], open1mb: [], outside: [] };
  const polled = { list: [], open1mb: [], outside: [] };
  for (let run = 0; run < runs; run++) {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));

    // The API answers of each step with the server's own time, to tell where the time went.
    const answers = [];
    const onResponse = (res) => {
      const url = new URL(res.url());
      if (!url.pathname.startsWith("/api/") || url.pathname === "/api/events") return;
      const timing = res.headers()["server-timing"] ?? "";
      answers.push(`${url.pathname}${url.search} server ${timing.replace(/^app;dur=/, "")} ms at ${since(start).toFixed(0)} ms`);
    };
    page.on("response", onResponse);
    const step = (name) => {
      if (run === 0 && process.argv.includes("--verbose")) console.log(`# ${name}:\n#   ${answers.join("\n#   ")}`);
      answers.length = 0;
    };

    await page.addInitScript(watchPainted, { key: "list", selector: ".note-row:not(.placeholder)" });
    let start = performance.now();
    let startWall = wallClock();
    await page.goto(server.url);
    await page.waitForSelector(".note-row:not(.placeholder)");
    polled.list.push(since(start));
    figures.list.push((await paintedAt(page, "list")) - startWall);
    if (run === 0 && process.argv.includes("--verbose")) {
      // The browser's own view of the navigation: when the document and each fetch started and ended.
      const entries = await page.evaluate(() =>
        [...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")].map(
          (e) => `${e.name.replace(location.origin, "")} ${e.startTime.toFixed(0)}–${e.responseEnd.toFixed(0)} ms`,
        ),
      );
      answers.push(...entries);
    }
    step("list");

    // The first heading styled as one: the text is in and the session's rows are applied.
    await page.evaluate(watchPainted, { key: "open1mb", selector: ".cm-line.qb-heading", text: BIG_TITLE });
    start = performance.now();
    startWall = wallClock();
    await page.evaluate((id) => (location.hash = `#/note/${id}`), BIG_ID);
    await page.waitForSelector(`.cm-line.qb-heading:has-text("${BIG_TITLE}")`, { timeout: 60000 });
    polled.open1mb.push(since(start));
    figures.open1mb.push((await paintedAt(page, "open1mb")) - startWall);
    step("open1mb");

    // An ordinary note of the corpus, small enough that all of it is in the editor's DOM.
    const { id, file } = await page.evaluate(async () => {
      const answer = await (await fetch("/api/notes?sort=title&limit=1&offset=5")).json();
      return { id: answer.notes[0].id, file: answer.notes[0].path };
    });
    await page.evaluate((id) => (location.hash = `#/note/${id}`), id);
    await page.waitForSelector(".cm-line");
    await page.waitForTimeout(300);  // the session is open and the event stream connected
    const marker = `outside write ${run} ${Date.now()}`;
    await page.evaluate(watchPainted, { key: "outside", selector: ".cm-line", text: marker });
    start = performance.now();
    startWall = wallClock();
    appendFileSync(path.join(folder, file), `\n${marker}\n`);
    await page.waitForSelector(`.cm-line:has-text("${marker}")`, { timeout: 10000 });
    polled.outside.push(since(start));
    figures.outside.push((await paintedAt(page, "outside")) - startWall);
    step("outside");

    if (errors.length) throw new Error(`the page threw: ${errors.join("; ")}`);
    await page.close();
  }

  console.log(`# ${runs} runs, ${os.loadavg().map((l) => l.toFixed(2)).join(" ")} load`);
  console.log("| measure | median ms | min ms | max ms | target ms |");
  console.log("|---|---|---|---|---|");
  const targets = { list: 1000, open1mb: 300, outside: 1000 };
  for (const [name, xs] of Object.entries(figures))
    console.log(`| ${name} | ${median(xs).toFixed(0)} | ${Math.min(...xs).toFixed(0)} | ${Math.max(...xs).toFixed(0)} | ${targets[name]} |`);
  const polledMedians = Object.entries(polled).map(([name, xs]) => `${name} ${median(xs).toFixed(0)}`);
  console.log(`# medians when waitForSelector returned (its polling included), ms: ${polledMedians.join(", ")}`);
} finally {
  await browser?.close().catch(() => undefined);
  await server?.stop();
  rmSync(root, { recursive: true, force: true });
}
