// Outline work in the editor reaches the file: folds, moves, task cycling and plain typing.
import { assert, editorText, eventually, run } from "./harness.mjs";
import { collection } from "./fixtures.mjs";

async function openWelcome(page) {
  await page.click('.note-row:has-text("Welcome")');
  await page.waitForSelector('.cm-line:has-text("A first note")');
}

async function cursorAtEnd(page, lineText) {
  await page.click(`.cm-line:has-text("${lineText}")`);
  await page.keyboard.press("End");
}

await run([
  [
    "folding a section from the gutter hides its rows and the file keeps the fold",
    collection,
    async ({ page, collection }) => {
      await openWelcome(page);
      // The fold marker sits in the gutter, on the heading's line.
      const heading = await page.locator('.cm-line:has-text("Section A")').boundingBox();
      const gutter = await page.locator(".qb-fold-gutter").boundingBox();
      assert(heading && gutter, "no heading or no fold gutter");
      await page.mouse.click(gutter.x + gutter.width / 2, heading.y + heading.height / 2);
      await eventually(async () => !(await editorText(page)).includes("alpha child"), 2000, "the section's rows hiding");
      assert(await page.isVisible(".cm-line.qb-folded"), "the folded heading is not marked");
      await eventually(() => /qb-folded:/.test(collection.read("Welcome.md")), 2000, "the file gaining its qb-folded line");
      assert(collection.read("Welcome.md").includes("\t- alpha child"), "folding lost the folded text from the file");
    },
  ],
  [
    "moving a row down takes its children along, in the file too",
    collection,
    async ({ page, collection }) => {
      await openWelcome(page);
      await cursorAtEnd(page, "- Alpha");
      await page.keyboard.press("Alt+ArrowDown");
      await eventually(async () => /- Beta\n- Alpha\n\t- alpha child/.test(await editorText(page)), 2000, "the row moving in the editor");
      await eventually(() => /- Beta\n- Alpha\n\t- alpha child\n/.test(collection.read("Welcome.md")), 2000, "the move reaching the file");
    },
  ],
  [
    "cycling a task from the keyboard writes its done marker",
    collection,
    async ({ page, collection }) => {
      await openWelcome(page);
      await cursorAtEnd(page, "Buy stamps");
      // A collection's tasks walk open → started → done → cancelled: two steps reach done.
      await page.keyboard.press("Control+Enter");
      await eventually(() => page.isVisible('.cm-line:has-text("- [/] Buy stamps")'), 2000, "the row started");
      await page.keyboard.press("Control+Enter");
      await eventually(() => /- \[x\] Buy stamps done:\d{4}-\d\d-\d\d/.test(collection.read("Welcome.md")), 2000, "the done marker in the file");
      await eventually(() => page.isVisible('.cm-line.qb-task-done:has-text("Buy stamps")'), 2000, "the row styled as done");
      assert(/- \[ \] Call the plumber/.test(collection.read("Welcome.md")), "the other task changed too");
    },
  ],
  [
    "a typed line reaches the file within two seconds",
    collection,
    async ({ page, collection }) => {
      await openWelcome(page);
      await cursorAtEnd(page, "Text under B.");
      await page.keyboard.press("Enter");
      await page.keyboard.type("Typed in the browser, ünïcödé and 🦓.");
      await eventually(
        () => collection.read("Welcome.md").includes("Text under B.\nTyped in the browser, ünïcödé and 🦓.\n- [ ] Buy stamps"),
        2000,
        "the typed line in the file",
      );
      await page.waitForSelector('.save-state[data-state="saved"]');
    },
  ],
]);
