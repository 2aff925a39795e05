// A note's preview, and books bound from the Bind page: EPUB (checked by epubcheck) and PDF
// (read by poppler's pdfinfo and pdftotext) when those tools are installed.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { assert, run } from "./harness.mjs";

const chapter = (title, text) =>
  `---\nid: ${crypto.randomUUID().toUpperCase()}\nmanuscript-role: chapter\n---\n# ${title}\n\n${text} #novel\n`;

const book = {
  "01 Arrival.md": chapter("Arrival", "She came by boat, **early**, before the gulls."),
  "02 Storm.md": chapter("Storm", "Rain and wind all night."),
  "Elsewhere.md": "# Elsewhere\n\nNot in the book. <script>window.hacked = 1</script>\n",
};

function tool(file) {
  if (!existsSync(file)) console.log(`note: ${file} is not installed; that check is skipped (scripts/install-deps installs it)`);
  return existsSync(file) ? file : null;
}

async function bindFromPage(page, collection, format) {
  await page.goto(new URL("#/bind", page.url()).href);
  await page.waitForSelector("#bind-tag option[value='novel']", { state: "attached" });
  await page.selectOption("#bind-tag", "novel");
  await page.waitForSelector("#spec-title");
  await page.fill("#spec-title", "The Crossing");
  await page.check(`input[name="bind-format"][value="${format}"]`);
  await page.click("#bind-build");
  const link = await page.waitForSelector("#bind-download", { timeout: 60000 });
  const [download] = await Promise.all([page.waitForEvent("download"), link.click()]);
  const file = path.join(collection.root, download.suggestedFilename());
  await download.saveAs(file);
  return file;
}

await run([
  [
    "the preview shows the note as HTML and runs none of it",
    book,
    async ({ page }) => {
      await page.click('.note-row:has-text("Elsewhere")');
      await page.click('a:has-text("Preview")');
      await page.waitForSelector('.preview-body h1:has-text("Elsewhere")');
      assert(!(await page.evaluate(() => "hacked" in window)), "the note's script ran");
      assert((await page.locator(".preview-body script").count()) === 0, "a script element reached the page");
    },
  ],
  [
    "a tag bound to EPUB downloads a book that passes epubcheck",
    book,
    async ({ page, collection }) => {
      const file = await bindFromPage(page, collection, "epub");
      assert(file.endsWith(".epub"), `the download is ${file}`);
      assert(await page.isVisible('.bind-result .toc li:has-text("Storm")'), "the contents are not listed");
      // Debian's /usr/bin/epubcheck is the jar itself, run through binfmt where that is set up.
      const epubcheck = tool("/usr/share/java/epubcheck.jar") && tool("/usr/bin/java");
      if (epubcheck) {
        const checked = spawnSync(epubcheck, ["-jar", "/usr/share/java/epubcheck.jar", file], { encoding: "utf8" });
        assert(checked.status === 0, `epubcheck refused the book:\n${checked.stdout}${checked.stderr}`);
      }
    },
  ],
  [
    "a tag bound to PDF downloads a PDF with the chapter titles",
    book,
    async ({ page, collection }) => {
      const file = await bindFromPage(page, collection, "pdf");
      assert(file.endsWith(".pdf"), `the download is ${file}`);
      const pdfinfo = tool("/usr/bin/pdfinfo");
      if (pdfinfo) {
        const info = spawnSync(pdfinfo, [file], { encoding: "utf8" });
        assert(info.status === 0 && /Pages:\s+[1-9]/.test(info.stdout), `pdfinfo cannot read it:\n${info.stdout}${info.stderr}`);
      }
      const pdftotext = tool("/usr/bin/pdftotext");
      if (pdftotext) {
        const text = spawnSync(pdftotext, [file, "-"], { encoding: "utf8" }).stdout;
        // The title page sets its title in capitals.
        for (const title of ["the crossing", "arrival", "storm"])
          assert(text.toLowerCase().includes(title), `“${title}” is not in the PDF's text:\n${text}`);
      }
    },
  ],
]);
