// New notes from templates, and the note of the day.
import { readdirSync } from "node:fs";
import path from "node:path";
import { assert, eventually, run, screenshot } from "./harness.mjs";
import { collection } from "./fixtures.mjs";

const meeting = {
  id: "44444444-4444-4444-8444-444444444444",
  name: "Meeting",
  description: "Agenda and notes",
  createdDate: "2024-05-01T09:30:00Z",
  modifiedDate: "2024-05-01T09:30:00Z",
  titleTemplate: "Meeting {{topic}}",
  bodyTemplate: "# {{title}}\nWith: {{who}}\n\nNotes: {{cursor}}\n",
  parameters: [
    { id: "55555555-5555-4555-8555-555555555555", name: "topic", label: "Topic", type: "text", required: true },
    { id: "66666666-6666-4666-8666-666666666666", name: "who", label: "Who", type: "singleSelect", options: ["Ann", "Bob"], defaultValue: "Bob" },
  ],
};

const withTemplate = { ...collection, [`.templates/${meeting.id}.json`]: JSON.stringify(meeting) };

function notesIn(folder) {
  return readdirSync(folder).filter((name) => name.endsWith(".md"));
}

await run([
  [
    "a template's form refuses a missing required parameter, then makes the note with the cursor in place",
    withTemplate,
    async ({ page, collection }) => {
      const before = notesIn(collection.folder).length;
      await page.click('button:has-text("New note")');
      await page.click('.template-choice[data-template="Meeting"]');
      await page.waitForSelector(".template-form");
      assert(await page.isVisible('label[for="param-topic"] .required'), "the required parameter is not marked");
      const options = await page.locator("#param-who option").allTextContents();
      assert(options.includes("Ann") && options.includes("Bob"), `the options are not listed: ${options}`);

      await page.click('button:has-text("Create note")');
      const error = await page.waitForSelector(".template-form .form-error:not([hidden])");
      assert(/topic/i.test(await error.textContent()), `the refusal does not name the parameter: ${await error.textContent()}`);
      assert(notesIn(collection.folder).length === before, "a note was written without its required parameter");
      await screenshot(page, "template-form-refused");

      await page.fill("#param-topic", "Budget");
      await page.click('button:has-text("Create note")');
      await page.waitForSelector('.note-heading:has-text("Meeting Budget")');
      await page.waitForSelector('.cm-line:has-text("With: Bob")');
      // Typing goes where the template put the cursor.
      await page.keyboard.type("decide");
      await eventually(() => collection.read("Meeting Budget.md").includes("Notes: decide\n"), 4000, "the typed word saved after “Notes: ”");
    },
  ],
  [
    "Today opens the same daily note twice and the calendar marks its day",
    collection,
    async ({ page, collection }) => {
      await page.click("#nav-today");
      await page.waitForSelector(".note-page .cm-editor");
      const first = page.url();
      await page.click('.main-nav a:has-text("All notes")');
      await page.waitForSelector(".note-row");
      await page.click("#nav-today");
      await page.waitForSelector(".note-page .cm-editor");
      assert(page.url() === first, `the second Today opened another note: ${first} then ${page.url()}`);
      const daily = readdirSync(path.join(collection.folder, ".daily"));
      assert(daily.length === 1 && /^\d{8}\.md$/.test(daily[0]), `the daily folder holds ${daily}`);

      await page.click('.main-nav a:has-text("Calendar")');
      const today = await page.waitForSelector(".calendar-grid .day.today");
      assert((await today.getAttribute("class")).includes("has-note"), "today's note is not marked in the calendar");
      await screenshot(page, "calendar");
      const day = daily[0].replace(/^(\d{4})(\d{2})(\d{2})\.md$/, "$1-$2-$3");
      assert((await today.getAttribute("data-date")) === day, `the calendar's today is ${await today.getAttribute("data-date")}, the note's ${day}`);
      // Another month, then back to a day without a note: it is made when clicked.
      await page.click('button[aria-label="Previous month"]');
      await page.waitForFunction((d) => !document.querySelector(`.day[data-date="${d}"]`), day);
      const other = await page.getAttribute(".calendar-grid button.day >> nth=0", "data-date");
      await page.click(".calendar-grid button.day >> nth=0");
      await page.waitForSelector(".note-page .cm-editor");
      await eventually(() => readdirSync(path.join(collection.folder, ".daily")).includes(`${other.replace(/-/g, "")}.md`), 2000, "the clicked day's note");
    },
  ],
]);
