// The graph page: two clusters drawn apart, a click that opens a note, a dragged dot that stays
// where it was dropped, the sentence that says when the graph is capped, the current note, and
// the redraw a change in the collection offers.
import { writeFileSync } from "node:fs";

import { assert, eventually, run } from "./harness.mjs";

// Two groups of eight notes, each note linking to the next three of its own group (a dense ring),
// and one link across, so the layout has to pull them apart rather than find them apart.
function twoClusters() {
  const files = {};
  for (const [group, tag] of [["Apple", "fruit"], ["Boat", "sea"]]) {
    for (let i = 1; i <= 8; i++) {
      const links = [1, 2, 3].map((k) => `[[${group} ${((i - 1 + k) % 8) + 1}]]`).join(", ");
      files[`${group} ${i}.md`] = `# ${group} ${i}\n\nSee ${links}. #${tag}\n`;
    }
  }
  files["Apple 1.md"] += "Also [[Boat 1]].\n";
  return files;
}

async function openGraph(page, hash = "#/graph") {
  if (hash === "#/graph") await page.click('.sidebar a[href="#/graph"]');
  else await page.evaluate((h) => (location.hash = h), hash);
  await page.waitForSelector('.graph-canvas[data-state="settled"]', { timeout: 15000 });
}

// Each group's centroid and its spread (root mean square distance from it), in layout units.
async function groups(page) {
  const { ids, titles, positions, clusterIDs } = await page.evaluate(() => ({
    ids: window.__qbGraph.ids,
    titles: window.__qbGraph.titles,
    positions: window.__qbGraph.positions(),
    clusterIDs: window.__qbGraph.clusterIDs,
  }));
  const out = {};
  titles.forEach((title, i) => {
    const group = title.split(" ")[0];
    (out[group] ??= { members: [], clusters: new Set() }).members.push([positions[2 * i], positions[2 * i + 1]]);
    out[group].clusters.add(clusterIDs[i]);
  });
  for (const g of Object.values(out)) {
    const n = g.members.length;
    g.cx = g.members.reduce((s, p) => s + p[0], 0) / n;
    g.cy = g.members.reduce((s, p) => s + p[1], 0) / n;
    g.spread = Math.sqrt(g.members.reduce((s, p) => s + (p[0] - g.cx) ** 2 + (p[1] - g.cy) ** 2, 0) / n);
  }
  return { ids, titles, ...out };
}

async function indexOf(page, title) {
  return page.evaluate((t) => window.__qbGraph.titles.indexOf(t), title);
}

await run([
  [
    "the graph draws two clusters apart in their own colours and a click opens a note",
    twoClusters(),
    async ({ page }) => {
      await openGraph(page);
      assert((await page.textContent(".graph-status")).includes("16 notes · 49 links"), `status: ${await page.textContent(".graph-status")}`);
      const { Apple, Boat } = await groups(page);
      const apart = Math.hypot(Apple.cx - Boat.cx, Apple.cy - Boat.cy);
      assert(apart > Apple.spread + Boat.spread, `centroids ${apart.toFixed(0)} apart, spreads ${Apple.spread.toFixed(0)} and ${Boat.spread.toFixed(0)}`);
      assert(Apple.clusters.size === 1 && Boat.clusters.size === 1 && [...Apple.clusters][0] !== [...Boat.clusters][0],
        `clusters: Apple ${[...Apple.clusters]}, Boat ${[...Boat.clusters]}`);
      // The sidebar marks the page; the most linked note is labelled (the picture is checked by eye).
      assert(await page.isVisible('.sidebar a.active[href="#/graph"]'), "the sidebar does not mark the graph");

      // Hovering a dot makes the pointer a hand; clicking it opens its note.
      const at = await page.evaluate((i) => window.__qbGraph.screenOf(i), await indexOf(page, "Boat 5"));
      await page.mouse.move(at.x, at.y);
      await eventually(() => page.evaluate(() => document.querySelector(".graph-canvas").classList.contains("over-node")), 2000, "hover over the dot");
      await page.mouse.click(at.x, at.y);
      await page.waitForSelector('.note-heading:has-text("Boat 5")');
    },
  ],
  [
    "a dragged dot stays where it was dropped while the layout moves on around it, until let go",
    twoClusters(),
    async ({ page }) => {
      await openGraph(page);
      const dragged = await indexOf(page, "Boat 3");
      const before = await page.evaluate(() => ({ frame: window.__qbGraph.frame, positions: window.__qbGraph.positions() }));
      const from = await page.evaluate((i) => window.__qbGraph.screenOf(i), dragged);
      const scale = await page.evaluate(() => window.__qbGraph.scale);
      // Dropped amid the other group, far from its own neighbours: let go, it must be pulled back.
      // (A fixed offset sometimes dropped it where the forces on it all but cancelled.)
      const { Apple } = await groups(page);
      const dx = Math.round((Apple.cx - before.positions[2 * dragged]) * scale);
      const dy = Math.round((Apple.cy - before.positions[2 * dragged + 1]) * scale);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      for (let step = 1; step <= 10; step++) await page.mouse.move(from.x + (dx * step) / 10, from.y + (dy * step) / 10);
      await page.mouse.up();
      // The server warms the layout up around the pin and settles again.
      await eventually(() => page.evaluate((f) => window.__qbGraph.frame > f && window.__qbGraph.settledAfterPins, before.frame), 10000, "a new settled frame");
      const after = await page.evaluate(() => window.__qbGraph.positions());
      // The server's dot is where it was dropped, and so is the dot on screen.
      const want = [before.positions[2 * dragged] + dx / scale, before.positions[2 * dragged + 1] + dy / scale];
      const got = [after[2 * dragged], after[2 * dragged + 1]];
      assert(Math.hypot(got[0] - want[0], got[1] - want[1]) < 0.5, `the dot is at (${got}), dropped at (${want})`);
      const shown = await page.evaluate((i) => window.__qbGraph.screenOf(i), dragged);
      assert(Math.hypot(shown.x - from.x - dx, shown.y - from.y - dy) < 1, `shown at (${shown.x}, ${shown.y}), dropped at (${from.x + dx}, ${from.y + dy})`);
      // The layout went on around it: its neighbours followed.
      const neighbour = await indexOf(page, "Boat 4");
      const moved = Math.hypot(after[2 * neighbour] - before.positions[2 * neighbour], after[2 * neighbour + 1] - before.positions[2 * neighbour + 1]);
      assert(moved > 1, `the neighbour did not move (${moved})`);
      assert(page.url().includes("#/graph"), `the drag opened a note: ${page.url()}`);

      // Alt-click lets it go: the layout pulls it back towards its neighbours.
      const settledFrame = await page.evaluate(() => window.__qbGraph.frame);
      await page.keyboard.down("Alt");
      await page.mouse.click(shown.x, shown.y);
      await page.keyboard.up("Alt");
      await eventually(() => page.evaluate((f) => window.__qbGraph.frame > f && window.__qbGraph.settledAfterPins, settledFrame), 10000, "a settled frame after the release");
      const released = await page.evaluate((i) => window.__qbGraph.positions().slice(2 * i, 2 * i + 2), dragged);
      assert(Math.hypot(released[0] - want[0], released[1] - want[1]) > 5, `the released dot stayed at (${released})`);
      assert(page.url().includes("#/graph"), `the alt-click opened a note: ${page.url()}`);
    },
  ],
  [
    "a capped graph of one tag says how many notes it leaves out",
    twoClusters(),
    async ({ page }) => {
      await openGraph(page, "#/graph?tag=sea&maxNodes=5");
      await eventually(async () => (await page.textContent(".graph-caption")) === "Showing the 5 most-linked of 8 notes tagged sea", 3000, "the capped sentence");
      const { titles } = await groups(page);
      assert(titles.length === 5 && titles.every((t) => t.startsWith("Boat")), `nodes: ${titles}`);
      assert((await page.inputValue(".graph-tag")) === "sea", "the tag is not chosen in the filter");
    },
  ],
  [
    "show in graph rings the note, and a new note offers a redraw that includes it",
    twoClusters(),
    async ({ page, collection }) => {
      await openGraph(page);
      const dot = await page.evaluate((i) => window.__qbGraph.screenOf(i), await indexOf(page, "Apple 2"));
      await page.mouse.click(dot.x, dot.y);
      await page.waitForSelector('.note-heading:has-text("Apple 2")');
      await page.click("text=Show in graph");
      await page.waitForSelector('.graph-canvas[data-state="settled"]', { timeout: 15000 });
      const current = await page.evaluate(() => window.__qbGraph.titles[window.__qbGraph.current]);
      assert(current === "Apple 2", `the current note is ${current}`);

      writeFileSync(collection.file("Boat 9.md"), "# Boat 9\n\nSee [[Boat 1]]. #sea\n");
      await page.waitForSelector(".graph-changed:not([hidden])", { timeout: 10000 });
      await page.click(".graph-changed");
      await eventually(async () => (await page.textContent(".graph-status")).startsWith("17 notes"), 10000, "the redrawn graph with the new note");
      assert(await page.evaluate(() => window.__qbGraph.titles.includes("Boat 9")), "the new note is not in the graph");
    },
  ],
]);
