// Getting in, finding a note and following links.
import { assert, eventually, run } from "./harness.mjs";
import { collection } from "./fixtures.mjs";

async function openWelcome(page) {
  await page.click('.note-row:has-text("Welcome")');
  await page.waitForSelector('.cm-line:has-text("A first note")');
}

await run([
  [
    "the printed link lets the browser in and nothing else does",
    collection,
    async ({ page, server, context }) => {
      // openApp went through the token link: the cookie is set and the list shows the notes.
      await page.waitForSelector('.note-row:has-text("Second Note")');
      assert(new URL(page.url()).search === "", `the token stays in the address bar: ${page.url()}`);
      const cookies = await context.cookies(server.origin);
      const session = cookies.find((c) => c.name === "qb_session");
      assert(session && session.httpOnly && session.sameSite === "Strict", `no HttpOnly SameSite=Strict cookie: ${JSON.stringify(cookies)}`);
      // Without the link: the API refuses, and the page says how to get in.
      const refused = await fetch(`${server.origin}/api/overview`);
      assert(refused.status === 401, `the API answered ${refused.status} without the cookie`);
      await context.clearCookies();
      const other = await context.newPage();
      await other.goto(server.origin + "/");
      await other.waitForSelector(".locked");
      assert((await other.textContent(".locked")).includes("quillbook serve"), "the locked page does not say how to get in");
    },
  ],
  [
    "search as you type finds a note by a word in its text and opens it",
    collection,
    async ({ page }) => {
      await page.keyboard.press("Control+k");
      await page.fill(".palette-input", "zebra");
      await page.waitForSelector('.palette-results .result:has-text("Second Note")');
      assert(await page.isVisible(".palette-results mark"), "the hit is not marked in the snippet");
      await page.keyboard.press("Enter");
      await page.waitForSelector('.note-heading:has-text("Second Note")');
      await page.waitForSelector('.cm-line:has-text("mentions a zebra")');
    },
  ],
  [
    "a Ctrl-click on a wiki link opens the linked note, whose backlinks lead back",
    collection,
    async ({ page }) => {
      await openWelcome(page);
      await page.click('.qb-wikilink:has-text("Second Note")', { modifiers: ["Control"] });
      await page.waitForSelector('.note-heading:has-text("Second Note")');
      await page.waitForSelector('.backlinks a:has-text("Welcome")');
      await page.click('.backlinks a:has-text("Welcome")');
      await page.waitForSelector('.note-heading:has-text("Welcome")');
    },
  ],
  [
    "the tag tree counts notes and a tag lists the notes carrying it",
    collection,
    async ({ page }) => {
      const tag = page.locator('.tag-tree a[data-tag="project"]');
      await tag.waitFor();
      assert((await tag.textContent()).includes("1"), `the parent tag's count: ${await tag.textContent()}`);
      await page.click('.tag-tree a[data-tag="project/alpha"]');
      await eventually(async () => (await page.locator(".note-row:not(.placeholder)").count()) === 1, 2000, "one note listed");
      assert(await page.isVisible('.note-row:has-text("Welcome")'), "the tagged note is not listed");
    },
  ],
  [
    "a closed tab closes its note's editing session on the server",
    collection,
    async ({ page, server, context }) => {
      const other = await context.newPage();
      const opened = other.waitForResponse((r) => /\/api\/notes\/[^/]+\/session$/.test(new URL(r.url()).pathname));
      await other.goto(server.origin + "/");
      await other.click('.note-row:has-text("Welcome")');
      const { session } = await (await opened).json();
      await other.waitForSelector('.cm-line:has-text("A first note")');
      const status = () => page.evaluate(async (sid) => (await fetch(`/api/sessions/${sid}`)).status, session);
      assert((await status()) === 200, "the open note's session is not there");
      await other.close();  // as a browser closes a tab, without asking the page first
      await eventually(async () => (await status()) === 404, 3000, "the closed tab's session is still open");
    },
  ],
]);
