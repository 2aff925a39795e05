// Database views: a property added on the schema page and set from a view's cell (the note's
// front matter changes on disk), a refused value with the reason, grouping with its totals and
// the summary row, and a task ticked in a view of tasks.
import { assert, eventually, run } from "./harness.mjs";

const schema = JSON.stringify([
  {
    id: "6F1C2A4E-0000-4000-8000-0000000000A1",
    name: "points",
    type: "number",
    options: [],
    createdDate: "2026-01-01T00:00:00Z",
    isRequired: false,
    minValue: 0,
    maxValue: 10,
  },
]);

const column = (id, kind) => ({ id, kind });
const view = (id, name, columns, extra = {}) =>
  JSON.stringify({
    id,
    name,
    createdDate: "2026-01-02T00:00:00Z",
    filterCombiner: "all",
    filterRules: [],
    propertyFilterRules: [],
    columns,
    sortAscending: true,
    ...extra,
  });

const notesView = "7A000000-0000-4000-8000-000000000001";
const tasksView = "7A000000-0000-4000-8000-000000000002";
const fixture = {
  "Alpha.md": "---\nstage: draft\npoints: 3\n---\n# Alpha\n\nFirst.\n",
  "Beta.md": "---\nstage: draft\npoints: 4\n---\n# Beta\n\nSecond.\n",
  "Gamma.md": "---\nstage: final\npoints: 5\n---\n# Gamma\n\nThird.\n- [ ] buy milk\n- [ ] return books\n",
  ".properties/schema.json": schema,
  [`.dbviews/${notesView}.json`]: view(notesView, "Chapters", [
    column("7A000000-0000-4000-8000-0000000000C1", { builtIn: { _0: "title" } }),
    column("7A000000-0000-4000-8000-0000000000C2", { userProperty: { name: "stage" } }),
    column("7A000000-0000-4000-8000-0000000000C3", { userProperty: { name: "points" } }),
    column("7A000000-0000-4000-8000-0000000000C4", {
      computed: {
        _0: {
          id: "7A000000-0000-4000-8000-0000000000D1",
          label: "Total points",
          expression: { aggregate: { op: "sum", source: { property: { name: "points" } } } },
        },
      },
    }),
  ], { sortColumn: "built:title" }),
  [`.dbviews/${tasksView}.json`]: view(tasksView, "Chores", [
    column("7A000000-0000-4000-8000-0000000000E1", { item: { _0: { key: "text" } } }),
    column("7A000000-0000-4000-8000-0000000000E2", { item: { _0: { key: "status" } } }),
  ], { source: "noteTasks" }),
};

const cell = (page, title, key) => page.locator(`.view-row:has(.title-cell:has-text("${title}")) .view-td[data-key="${key}"]`);

await run([
  [
    "a property added on the schema page is set from a view's cell into the note's front matter",
    fixture,
    async ({ page, collection }) => {
      await page.click('.main-nav a:has-text("Properties")');
      await page.click(".add-property");
      await page.fill(".property-name-input", "status");
      await page.selectOption(".property-type", "singleSelect");
      for (const option of ["idea", "writing", "done"]) {
        await page.fill(".option-input", option);
        await page.press(".option-input", "Enter");
      }
      await page.click(".save-property");
      const row = page.locator('tr[data-property="status"]');
      await row.waitFor();
      assert((await row.locator(".chip").allTextContents()).join(",") === "idea,writing,done", "the options as chips");
      assert(collection.read(".properties/schema.json").includes('"status"'), "the definition is not in the schema file");

      await page.click('.main-nav a:has-text("Views")');
      await page.click('.views-list a:has-text("Chapters")');
      await page.waitForSelector('.view-row:has-text("Alpha")');
      await page.selectOption(".add-column", "prop:status");
      await page.waitForSelector('.view-th[data-key="prop:status"]');
      await cell(page, "Alpha", "prop:status").click();
      await page.locator('.view-td[data-key="prop:status"] select').selectOption("writing");
      await eventually(() => /^---\n[^]*status: writing\n[^]*---\n# Alpha/.test(collection.read("Alpha.md")), 5000, "status in Alpha's front matter");
      await eventually(async () => (await cell(page, "Alpha", "prop:status").textContent()) === "writing", 5000, "the cell showing the value");
      const alpha = collection.read("Alpha.md");
      assert(alpha.includes("stage: draft\n") && alpha.includes("points: 3\n"), `the other properties changed:\n${alpha}`);
    },
  ],
  [
    "a value outside the property's range is refused with the reason and the note stays as it was",
    fixture,
    async ({ page, collection }) => {
      await page.goto(new URL(page.url()).origin + `/#/view/${notesView}`);
      await page.waitForSelector('.view-row:has-text("Beta")');
      const before = collection.read("Beta.md");
      await cell(page, "Beta", "prop:points").click();
      await page.fill('.view-td[data-key="prop:points"] input', "42");
      await page.press('.view-td[data-key="prop:points"] input', "Enter");
      await page.waitForSelector(".view-message:not(:empty)");
      const message = await page.textContent(".view-message");
      assert(message.includes("Property 'points' cannot be '42'"), `the refusal: ${message}`);
      assert(collection.read("Beta.md") === before, "the refused value reached the file");
      // A value in range goes through.
      await cell(page, "Beta", "prop:points").click();
      await page.fill('.view-td[data-key="prop:points"] input', "7");
      await page.press('.view-td[data-key="prop:points"] input', "Enter");
      await eventually(() => collection.read("Beta.md").includes("points: 7\n"), 5000, "the accepted value in the file");
      await eventually(async () => (await page.textContent(".view-message")) === "", 3000, "the message clearing");
    },
  ],
  [
    "grouping a view shows each group with its total, and the summary sums a property",
    fixture,
    async ({ page, collection }) => {
      await page.goto(new URL(page.url()).origin + `/#/view/${notesView}`);
      await page.waitForSelector('.view-row:has-text("Gamma")');
      await page.selectOption(".group-by", "prop:stage");
      await page.waitForSelector(".view-group");
      const groups = await page.locator(".view-group .group-label").allTextContents();
      const totals = await page.locator(".view-total").allTextContents();
      assert(groups.join("|") === "▸ draft|▸ final", `the groups: ${groups.join("|")}`);
      assert(totals.join("|") === "Total (2 notes)|Total (1 note)", `the totals: ${totals.join("|")}`);
      const summary = await page.textContent('.view-summary .view-td[data-key="comp:7A000000-0000-4000-8000-0000000000D1"]');
      assert(summary === "12", `the summary of points: ${summary}`);
      await eventually(() => collection.read(`.dbviews/${notesView}.json`).includes('"groupByColumn": "prop:stage"'), 3000, "the grouping saved with the view");
      // A click on a header sorts by it, and again reverses.
      await page.click('.view-th[data-key="prop:points"]');
      await eventually(async () => (await page.getAttribute('.view-th[data-key="prop:points"]', "aria-sort")) === "ascending", 3000, "ascending sort");
      await page.click('.view-th[data-key="prop:points"]');
      await eventually(async () => (await page.getAttribute('.view-th[data-key="prop:points"]', "aria-sort")) === "descending", 3000, "descending sort");
      const titles = await page.locator(".view-row .title-cell").allTextContents();
      // Groups follow their first row: Gamma's 5 points put "final" first now.
      assert(titles.join(",") === "Gamma,Beta,Alpha", `rows by points, descending: ${titles.join(",")}`);
    },
  ],
  [
    "ticking a task in a view of tasks changes its line in the file",
    fixture,
    async ({ page, collection }) => {
      await page.goto(new URL(page.url()).origin + `/#/view/${tasksView}`);
      const row = page.locator('.view-row:has-text("buy milk")');
      await row.waitFor();
      await row.locator('input[type="checkbox"]').check();
      await eventually(() => collection.read("Gamma.md").includes("- [x] buy milk done:2026-03-10\n"), 5000, "the done line in the file");
      assert(collection.read("Gamma.md").includes("- [ ] return books\n"), "the other task changed");
    },
    { env: { QB_TEST_CLOCK: "2026-03-10T09:00:00Z", QB_TEST_ZONE: "UTC" } },
  ],
]);
