// Changes made elsewhere show up without a reload; tasks and conflict copies are settled from
// their pages.
import { writeFileSync } from "node:fs";
import { assert, editorText, eventually, run } from "./harness.mjs";
import { collection, welcome } from "./fixtures.mjs";

const withConflict = {
  ...collection,
  "Welcome (Ann's conflicted copy 2024-01-02).md": welcome.replace("Text under B.", "Text Ann wrote under B."),
};

await run([
  [
    "an outside edit shows in the open note within two seconds, without a reload",
    collection,
    async ({ page, collection }) => {
      await page.click('.note-row:has-text("Welcome")');
      await page.waitForSelector('.cm-line:has-text("A first note")');
      await page.evaluate(() => ((window).qbMarker = "still here"));
      writeFileSync(collection.file("Welcome.md"), collection.read("Welcome.md").replace("Text under B.", "Text changed by another program."));
      await eventually(async () => (await editorText(page)).includes("Text changed by another program."), 2000, "the outside edit showing");
      assert((await page.evaluate(() => (window).qbMarker)) === "still here", "the page reloaded");
    },
  ],
  [
    "ticking a task on the tasks page completes it in its file",
    collection,
    async ({ page, collection }) => {
      await page.click('.main-nav a:has-text("Tasks")');
      await page.click('.tab:has-text("All open")');
      const task = page.locator('.task:has-text("Buy stamps")');
      await task.waitFor();
      assert(await page.isVisible('.task-group h2:has-text("Welcome")'), "tasks are not grouped under their note");
      await task.locator("input[type=checkbox]").check();
      await eventually(() => /- \[x\] Buy stamps/.test(collection.read("Welcome.md")), 2000, "the done marker in the file");
      assert(/- \[ \] Call the plumber/.test(collection.read("Welcome.md")), "the other task changed too");
    },
  ],
  [
    "a conflict copy is compared side by side and resolved by keeping mine",
    withConflict,
    async ({ page, collection }) => {
      await page.click('.main-nav a:has-text("Conflicts")');
      await page.click('.conflict-list a:has-text("Welcome")');
      await page.waitForSelector('.diff td.theirs:has-text("Text Ann wrote under B.")');
      assert(await page.isVisible('.diff td.mine:has-text("Text under B.")'), "my side of the diff is missing");
      await page.click('.resolve-actions button[data-take="mine"]');
      await page.waitForSelector(".conflicts .empty");
      assert(collection.read("Welcome.md").includes("Text under B."), "keeping mine changed the note");
      const { existsSync } = await import("node:fs");
      assert(!existsSync(collection.file("Welcome (Ann's conflicted copy 2024-01-02).md")), "the copy is still there");
    },
  ],
]);
