// Saved queries in the sidebar: a built-in run at a pinned afternoon, tasks changed from the
// results without opening their note, and the query builder's save, rename, refusal and delete.
import { readdirSync, existsSync } from "node:fs";
import path from "node:path";
import { assert, eventually, run } from "./harness.mjs";

// 17:00:30 on 10 March in UTC: a task due that day has just become overdue; one due the next
// day has not.
const afternoon = { env: { QB_TEST_CLOCK: "2026-03-10T17:00:30Z", QB_TEST_ZONE: "UTC" } };

const errands = `# Errands

- [ ] pay the rent due:2026-03-10
- [ ] water the plants due:2026-03-11
- [ ] someday, maybe
`;
const work = `# Work plan

Notes for the quarter. #work
- [ ] send the report due:2026-03-09
`;
const fixture = { "Errands.md": errands, "Work plan.md": work, "Recipes.md": "# Recipes\n\nSoup. #home\n" };

const taskLine = (page, text) => page.locator(`.query-results li.task:has-text("${text}")`);

await run([
  [
    "Overdue lists the task due today once 17:00 has passed, and ticking it there edits the file",
    fixture,
    async ({ page, collection }) => {
      await page.click('.query-nav a:has-text("Overdue")');
      await page.waitForSelector('.page-header h1:has-text("Overdue")');
      await taskLine(page, "pay the rent").waitFor();
      await taskLine(page, "send the report").waitFor();
      assert((await taskLine(page, "water the plants").count()) === 0, "a task due tomorrow is listed as overdue");
      assert((await taskLine(page, "someday").count()) === 0, "a task without a due day is listed as overdue");
      assert((await page.locator(".query-results .result-note").count()) === 2, "Overdue lists other notes than the two with overdue tasks");
      // The built-ins come first in the sidebar, each with its symbol.
      const names = await page.locator(".query-nav > a").allTextContents();
      assert(names.slice(0, 3).join("|") === "!Overdue|▦Due Today|◷Due This Week", `the sidebar's queries: ${names.join("|")}`);

      await taskLine(page, "pay the rent").locator(".task-priority").selectOption("3");
      await eventually(() => collection.read("Errands.md").includes("- [ ] pay the rent due:2026-03-10 priority:high"), 5000, "the priority in the file");
      await taskLine(page, "pay the rent").locator('button:has-text("Comment")').click();
      await taskLine(page, "pay the rent").locator(".task-comment-input").fill("landlord is away");
      await taskLine(page, "pay the rent").locator(".task-comment-input").press("Enter");
      await eventually(() => collection.read("Errands.md").includes("priority:high\n> landlord is away\n"), 5000, "the comment under the task");

      await taskLine(page, "pay the rent").locator(".task-check").check();
      await eventually(
        () => collection.read("Errands.md").includes("- [x] pay the rent due:2026-03-10 priority:high done:2026-03-10"),
        5000,
        "the done task in the file",
      );
      // The query runs again on the change: a done task is no longer overdue.
      await eventually(async () => (await taskLine(page, "pay the rent").count()) === 0, 5000, "the done task leaving Overdue");
      assert(collection.read("Errands.md").includes("- [ ] water the plants due:2026-03-11"), "another task line changed");
    },
    afternoon,
  ],
  [
    "the query builder refuses a rule without a value, then saves, renames and deletes a query",
    fixture,
    async ({ page, collection }) => {
      await page.click(".query-nav .nav-add");
      await page.waitForSelector(".query-editor");
      await page.fill(".query-name", "Work");
      await page.click(".save-query");
      const problem = page.locator(".query-problem");
      await problem.waitFor();
      const text = await problem.textContent();
      assert(text.includes("Cannot Save Query") && text.includes("Add at least one rule with a value before saving."), `the refusal: ${text}`);
      const folder = path.join(collection.folder, ".queries");
      const before = readdirSync(folder).length;

      await page.selectOption(".rule-op", "isUnder");
      await page.fill(".rule-input", "work");
      await page.click(".save-query");
      await page.waitForSelector('.query-nav a:has-text("Work")');
      await page.waitForSelector('.page-header h1:has-text("Work")');
      await page.waitForSelector('.result-note:has-text("Work plan")');
      assert((await page.locator(".result-note").count()) === 1, "the tag rule lists notes without the tag");
      const files = readdirSync(folder);
      assert(files.length === before + 1, `one query file more: ${files.join(", ")}`);
      const id = decodeURIComponent(new URL(page.url()).hash.replace("#/query/", ""));
      const file = path.join(folder, `${id}.json`);

      await page.click(".edit-query");
      await page.fill(".query-name", "Work notes");
      await page.click(".save-query");
      await page.waitForSelector('.query-nav a:has-text("Work notes")');
      await eventually(() => collection.read(`.queries/${id}.json`).includes('"name": "Work notes"'), 3000, "the new name in the file");

      await page.click(".edit-query");
      await page.click(".delete-query");
      await eventually(async () => (await page.locator('.query-nav a:has-text("Work notes")').count()) === 0, 3000, "the query leaving the sidebar");
      assert(!existsSync(file), "the query's file is still there");
    },
  ],
]);
