// The graph page in a real browser on a 10,000-note corpus:
//   firstFrame  navigation to #/graph until the canvas shows the first laid-out picture
//               (the page's own performance.now() at that draw, which counts from navigation)
//   settled     navigation until the server's layout has converged and the last frame is drawn
//   dragFPS     frames per second while the most linked dot is dragged for about a second (the
//               layout warms up around it meanwhile); dragWorstFrame the longest gap
//   panFPS      frames per second while the page pans programmatically for 3 s, counted with
//               requestAnimationFrame; worstFrame is the longest gap between two of them
//   fullDraw    one full drawing of every line, dot and label until its pixels exist (what a
//               new layout frame, a drag or the end of a pan costs)
// and the size of the layout answer. Prints the median over --runs runs. A benchmark, not a test.
//
//   node bench/app_graph_perf.mjs [--binary build/quillbook] [--modules build/app/npm/node_modules]
//                                 [--corpus /tmp/corpus10k] [--links-scale 1] [--runs 3]
//                                 [--screenshot graph.png]
//
// Without a corpus at --corpus, gen_corpus.py makes one (--notes 10000 --links-scale S). The
// corpus is copied into a temporary folder; `quillbook serve` runs on a free loopback port with a
// HOME of its own, so nothing outside that folder is read or written.
import { cpSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";

import { startServer } from "../tests/e2e/harness.mjs";
import { benchInputs, launchBrowser, median, option } from "./app_bench.mjs";

const { binary, modules, corpus, runs } = benchInputs({ runs: "3", corpusArguments: ["--links-scale", option("links-scale", "1")] });


const root = mkdtempSync(path.join(os.tmpdir(), "qb-graph-perf-"));
const home = path.join(root, "home");
const folder = path.join(root, "notes");
mkdirSync(home, { recursive: true });
let server;
let browser;
try {
  cpSync(corpus, folder, { recursive: true });
  const started = performance.now();
  server = await startServer({ folder, home }, { program: binary, timeoutMs: 600000 });
  console.log(`# quillbook serve ready after ${((performance.now() - started) / 1000).toFixed(1)} s (first index of the copy)`);

  browser = await launchBrowser(modules);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const first = await context.newPage();
  await first.goto(server.url); // trades the token for the cookie
  await first.close();

  const figures = { firstFrame: [], settled: [], dragFPS: [], dragWorstFrame: [], panFPS: [], worstFrame: [], fullDraw: [] };
  let shape = "";
  for (let run = 0; run < runs; run++) {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    let layoutBytes = 0;
    let layoutServerMs = "";
    page.on("response", async (res) => {
      if (!/\/api\/graph\/layouts\/[^/]+$/.test(new URL(res.url()).pathname)) return;
      const body = await res.body().catch(() => Buffer.alloc(0));
      if (body.length > layoutBytes) {
        layoutBytes = body.length;
        layoutServerMs = (res.headers()["server-timing"] ?? "").replace(/^app;dur=/, "");
      }
    });
    await page.goto(`${server.origin}/#/graph`);
    await page.waitForSelector(".graph-canvas[data-first-frame]", { timeout: 60000 });
    figures.firstFrame.push(Number(await page.getAttribute(".graph-canvas", "data-first-frame")));
    await page.waitForSelector('.graph-canvas[data-state="settled"]', { timeout: 120000 });
    await page.waitForTimeout(300); // the settled frame is drawn
    figures.settled.push(await page.evaluate(() => performance.now()) - 300);
    if (run === 0 && option("screenshot", "")) await page.screenshot({ path: option("screenshot", "") });
    shape = `${await page.textContent(".graph-status")}; layout answer ${(layoutBytes / 1e6).toFixed(2)} MB, server ${layoutServerMs} ms`;
    if (run === 0) {
      // Where the first frame's time went: the document and bundle, the snapshot read, the
      // layout's polls (the last one carries the graph), as the browser saw them.
      const entries = await page.evaluate(() =>
        [...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")]
          .filter((e) => !e.name.includes("/positions"))
          .map((e) => `${e.name.replace(location.origin, "").replace(/layouts\/[0-9a-f]+/, "layouts/…")} ${e.startTime.toFixed(0)}–${e.responseEnd.toFixed(0)} ms`),
      );
      const polls = entries.filter((e) => e.startsWith("/api/graph/layouts/"));
      const shown = [...entries.filter((e) => !e.startsWith("/api/graph/layouts/")), `${polls.length} polls until laid out, the last: ${polls.at(-1)}`];
      const t = await page.evaluate(() => window.__qbGraph.timings);
      shown.push(`graph parsed ${t.answer.toFixed(0)} ms, taken ${t.taken.toFixed(0)} ms, first frame ${figures.firstFrame.at(-1)} ms`);
      console.log(`# first run:\n#   ${shown.join("\n#   ")}`);
    }

    // Drags the most linked dot for about a second: the layout warms up around it meanwhile.
    await page.evaluate(() => {
      window.__frames = [];
      const tick = (t) => {
        window.__frames.push(t);
        if (!window.__stopFrames) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const at = await page.evaluate(() => window.__qbGraph.screenOf(0));
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    for (let k = 1; k <= 60; k++) {
      await page.mouse.move(at.x + 3 * k, at.y + 2 * k);
      await page.waitForTimeout(16);
    }
    await page.mouse.up();
    const drag = await page.evaluate(() => {
      window.__stopFrames = true;
      const f = window.__frames;
      return { fps: ((f.length - 1) * 1000) / (f.at(-1) - f[0]), worst: Math.max(...f.slice(1).map((t, i) => t - f[i])) };
    });
    figures.dragFPS.push(drag.fps);
    figures.dragWorstFrame.push(drag.worst);
    await page.waitForFunction(() => window.__qbGraph.settledAfterPins, null, { timeout: 120000 });
    await page.waitForTimeout(300);

    const pan = await page.evaluate(
      () =>
        new Promise((done) => {
          const graph = window.__qbGraph;
          const gaps = [];
          let frames = 0;
          let last = performance.now();
          const startAt = last;
          const tick = (now) => {
            gaps.push(now - last);
            last = now;
            frames++;
            graph.panBy(4, 2.5);
            if (now - startAt < 3000) requestAnimationFrame(tick);
            else done({ fps: (frames * 1000) / (now - startAt), worst: Math.max(...gaps.slice(1)) });
          };
          requestAnimationFrame(tick);
        }),
    );
    figures.panFPS.push(pan.fps);
    figures.worstFrame.push(pan.worst);
    const draws = await page.evaluate(() => [0, 1, 2, 3, 4].map(() => window.__qbGraph.redrawAll()));
    figures.fullDraw.push(median(draws));
    if (errors.length) throw new Error(`the page threw: ${errors.join("; ")}`);
    await page.close();
  }

  console.log(`# ${path.basename(corpus)}: ${shape}`);
  console.log(`# ${runs} runs, ${os.loadavg().map((l) => l.toFixed(2)).join(" ")} load`);
  console.log("| measure | median | min | max | target |");
  console.log("|---|---|---|---|---|");
  const targets = { firstFrame: "≤ 2000 ms", settled: "", dragFPS: "", dragWorstFrame: "", panFPS: "≥ 30 fps", worstFrame: "", fullDraw: "" };
  const unit = { firstFrame: "ms", settled: "ms", dragFPS: "fps", dragWorstFrame: "ms", panFPS: "fps", worstFrame: "ms", fullDraw: "ms" };
  for (const [name, xs] of Object.entries(figures))
    console.log(
      `| ${name} | ${median(xs).toFixed(0)} ${unit[name]} | ${Math.min(...xs).toFixed(0)} | ${Math.max(...xs).toFixed(0)} | ${targets[name]} |`,
    );
} finally {
  await browser?.close().catch(() => undefined);
  await server?.stop();
  rmSync(root, { recursive: true, force: true });
}
