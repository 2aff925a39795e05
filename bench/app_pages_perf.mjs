// The app's query and view pages in a real browser on the 10,000-note corpus:
//   overdue   navigation to the built-in "Overdue" until its results show
//   week      navigation to the built-in "Due This Week" until its results show
//   view      navigation to a view grouped by a column until its groups show
//   scroll    frames per second while the grouped view's rows are scrolled (requestAnimationFrame)
// Each navigation starts from the notes list of an open app, as a person clicks the sidebar, and
// ends with the first frame painted with its results, as the page itself notes. Prints the median and the spread of each over --runs runs. Not a ctest test: a benchmark.
//
//   node bench/app_pages_perf.mjs [--binary build/quillbook] [--modules build/app/npm/node_modules]
//                                 [--corpus /tmp/corpus10k] [--runs 5]
//
// The corpus (gen_corpus.py --notes 10000) is copied into a temporary folder with one view file
// added; `quillbook serve` runs on a free loopback port with a HOME of its own.
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { startServer } from "../tests/e2e/harness.mjs";
import { benchInputs, launchBrowser, median, paintedAt, since, wallClock, watchPainted } from "./app_bench.mjs";

const { binary, modules, corpus, runs } = benchInputs({ runs: "5" });

const VIEW_ID = "B3AC0000-0000-4000-8000-000000000001";
const OVERDUE = "00000000-0000-0000-0000-000000000001";
const WEEK = "00000000-0000-0000-0000-000000000003";
const builtIn = (n, name) => ({ id: `B3AC0000-0000-4000-8000-00000000010${n}`, kind: { builtIn: { _0: name } } });
const view = {
  id: VIEW_ID,
  name: "Every note by open tasks",
  createdDate: "2026-01-01T00:00:00Z",
  filterCombiner: "all",
  filterRules: [],
  propertyFilterRules: [],
  columns: [builtIn(1, "title"), builtIn(2, "dateModified"), builtIn(3, "tags"), builtIn(4, "activeTaskCount"), builtIn(5, "size")],
  sortColumn: "built:title",
  sortAscending: true,
  groupByColumn: "built:activeTaskCount",
};


const root = mkdtempSync(path.join(os.tmpdir(), "qb-app-pages-perf-"));
const home = path.join(root, "home");
const folder = path.join(root, "notes");
mkdirSync(home, { recursive: true });
let server;
let browser;
try {
  cpSync(corpus, folder, { recursive: true });
  mkdirSync(path.join(folder, ".dbviews"), { recursive: true });
  writeFileSync(path.join(folder, ".dbviews", `${VIEW_ID}.json`), JSON.stringify(view, null, 2));
  const started = performance.now();
  server = await startServer({ folder, home }, { program: binary, timeoutMs: 600000 });
  console.log(`# quillbook serve ready after ${(since(started) / 1000).toFixed(1)} s (first index of the copy)`);

  browser = await launchBrowser(modules);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const figures = { overdue: [], week: [], view: [], scroll: [] };
  const counts = {};
  for (let run = 0; run < runs; run++) {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(server.url);
    await page.waitForSelector(".note-row:not(.placeholder)");
    await page.waitForSelector(".query-nav a[data-query]");

    for (const [name, id] of [["overdue", OVERDUE], ["week", WEEK]]) {
      await page.evaluate(() => (location.hash = "#/"));
      await page.waitForSelector(".note-row:not(.placeholder)");
      const selector = ".query-results .result-note, .query-results .empty";
      await page.evaluate(watchPainted, { key: name, selector });
      const start = wallClock();
      await page.evaluate((id) => (location.hash = `#/query/${id}`), id);
      await page.waitForSelector(selector);
      figures[name].push((await paintedAt(page, name)) - start);
      counts[name] = await page.textContent(".query-page .count");
    }

    await page.evaluate(() => (location.hash = "#/"));
    await page.waitForSelector(".note-row:not(.placeholder)");
    await page.evaluate(watchPainted, { key: "view", selector: ".view-group" });
    const start = wallClock();
    await page.evaluate((id) => (location.hash = `#/view/${id}`), VIEW_ID);
    await page.waitForSelector(".view-group");
    figures.view.push((await paintedAt(page, "view")) - start);
    counts.view = await page.textContent(".view-page .count");

    // Scroll the whole table in steps of 600 px, one step a frame, and count the frames drawn.
    const fps = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const viewport = document.querySelector(".view-viewport");
          const end = Math.min(viewport.scrollHeight - viewport.clientHeight, 600 * 300);
          let frames = 0;
          const t0 = performance.now();
          const step = () => {
            frames++;
            viewport.scrollTop += 600;
            if (viewport.scrollTop >= end - 1) resolve((frames * 1000) / (performance.now() - t0));
            else requestAnimationFrame(step);
          };
          requestAnimationFrame(step);
        }),
    );
    figures.scroll.push(fps);
    if (errors.length) throw new Error(`the page threw: ${errors.join("; ")}`);
    await page.close();
  }
  console.log(`# results: Overdue ${counts.overdue}, Due This Week ${counts.week}, view ${counts.view}`);
  const unit = { overdue: "ms", week: "ms", view: "ms", scroll: "frames/s" };
  for (const [name, xs] of Object.entries(figures))
    console.log(`${name.padEnd(8)} median ${median(xs).toFixed(0)} ${unit[name]}  (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}, ${xs.length} runs)`);
} finally {
  await browser?.close().catch(() => undefined);
  await server?.stop();
  rmSync(root, { recursive: true, force: true });
}
