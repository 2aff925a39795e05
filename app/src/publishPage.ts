// Publishing: a note's HTML preview, and the Bind page (notes by tag or by hand, a spec and its
// main fields, EPUB/HTML/PDF with progress, then the download).
import DOMPurify from "dompurify";
import { api } from "./api";
import type { Note, TagNode } from "./api";
import { h } from "./dom";
import { publishAPI } from "./publishAPI";
import type { BindJob } from "./publishAPI";

export class PreviewPage {
  readonly element: HTMLElement;

  constructor(readonly noteID: string) {
    const body = h("article", { class: "preview-body" }, h("p", { class: "muted" }, "Rendering…"));
    this.element = h(
      "section",
      { class: "page preview-page" },
      h(
        "header",
        { class: "page-header" },
        h("h1", { class: "note-heading" }, "Preview"),
        h("div", { class: "spacer" }),
        h("a", { class: "button-link", href: `#/note/${encodeURIComponent(noteID)}` }, "Edit"),
      ),
      body,
    );
    void this.load(body);
  }

  private async load(body: HTMLElement) {
    const { title, html } = await publishAPI.noteHTML(this.noteID);
    (this.element.querySelector(".note-heading") as HTMLElement).textContent = title;
    document.title = `${title} — Quillbook`;
    // The converter already drops active content; sanitising here as well means a fault there
    // can never run anything in the app's origin.
    body.innerHTML = DOMPurify.sanitize(html, { FORBID_TAGS: ["style", "form"], FORBID_ATTR: ["style"] });
    for (const box of body.querySelectorAll<HTMLInputElement>("input[type=checkbox]")) box.disabled = true;
  }
}

function flatTags(nodes: TagNode[], out: TagNode[] = []): TagNode[] {
  for (const n of nodes) {
    out.push(n);
    flatTags(n.children ?? [], out);
  }
  return out;
}

const pageSizes = [
  ["letter", "Letter"],
  ["a4", "A4"],
  ["a5", "A5"],
  ["b5", "B5"],
  ["trade_paperback_6x9", "Trade paperback 6×9 in"],
  ["mass_market_4_25x7", "Mass market 4.25×7 in"],
  ["legal", "Legal"],
];
const numberings = [
  ["none", "None"],
  ["arabic", "1, 2, 3"],
  ["roman_upper", "I, II, III"],
  ["word", "One, Two, Three"],
];

export class BindPage {
  readonly element: HTMLElement;
  private spec: Record<string, any> = {};
  private chosen: Note[] = [];
  private readonly notesBox: HTMLElement;
  private readonly specBox: HTMLElement;
  private readonly outBox: HTMLElement;
  private mode: "tag" | "hand" = "tag";
  private tag = "";
  private polling = 0;

  constructor() {
    this.notesBox = h("div", { class: "bind-notes panel-box" });
    this.specBox = h("div", { class: "bind-spec panel-box" });
    this.outBox = h("div", { class: "bind-output panel-box" });
    this.element = h(
      "section",
      { class: "page bind-page" },
      h("header", { class: "page-header" }, h("h1", {}, "Bind a book"), h("div", { class: "spacer" })),
      h("div", { class: "bind-columns" }, this.notesBox, this.specBox, this.outBox),
    );
    void this.start();
  }

  close() {
    clearTimeout(this.polling);
  }

  private async start() {
    const [{ tags }, { specs, themes }] = await Promise.all([api.tags(), publishAPI.specs()]);
    this.renderNotes(flatTags(tags));
    const select = h(
      "select",
      { id: "bind-spec-name", "aria-label": "Book settings", onchange: (e: Event) => void this.loadSpec((e.target as HTMLSelectElement).value, themes) },
      h("optgroup", { label: "Presets" }, specs.filter((s) => s.builtIn).map((s) => h("option", { value: s.name }, s.name))),
      specs.some((s) => !s.builtIn)
        ? h("optgroup", { label: "This collection" }, specs.filter((s) => !s.builtIn).map((s) => h("option", { value: s.name }, s.name)))
        : null,
    ) as HTMLSelectElement;
    this.specBox.replaceChildren(h("h2", {}, "2 · Settings"), h("label", { class: "field-label" }, "Spec"), select, h("div", { class: "spec-fields" }));
    await this.loadSpec(select.value, themes);
    this.renderOutput();
  }

  private renderNotes(tags: TagNode[]) {
    const tagSelect = h(
      "select",
      { id: "bind-tag", "aria-label": "Tag", onchange: (e: Event) => (this.tag = (e.target as HTMLSelectElement).value) },
      h("option", { value: "" }, "Choose a tag…"),
      tags.map((t) => h("option", { value: t.path }, `#${t.path} (${t.count})`)),
    );
    const search = h("input", { type: "search", class: "field", placeholder: "Find notes…", "aria-label": "Find notes" }) as HTMLInputElement;
    const results = h("ul", { class: "pick-list" });
    const chosenList = h("ol", { class: "chosen-list" });
    const renderChosen = () =>
      chosenList.replaceChildren(
        ...(this.chosen.length
          ? this.chosen.map((n, i) =>
              h(
                "li",
                {},
                h("span", { class: "note-title" }, n.title),
                h("button", { class: "ghost small", "aria-label": `Move ${n.title} up`, onclick: () => move(i, -1) }, "↑"),
                h("button", { class: "ghost small", "aria-label": `Remove ${n.title}`, onclick: () => { this.chosen.splice(i, 1); renderChosen(); } }, "×"),
              ),
            )
          : [h("li", { class: "muted" }, "No notes chosen")]),
      );
    const move = (i: number, by: number) => {
      const j = i + by;
      if (j < 0 || j >= this.chosen.length) return;
      [this.chosen[i], this.chosen[j]] = [this.chosen[j], this.chosen[i]];
      renderChosen();
    };
    const find = async () => {
      const { notes } = await api.notes({ sort: "title", limit: 2000, offset: 0 });
      const words = search.value.trim().toLowerCase();
      results.replaceChildren(
        ...notes
          .filter((n) => !words || n.title.toLowerCase().includes(words))
          .slice(0, 50)
          .map((n) => h("li", {}, h("button", { class: "link", "data-note": n.title, onclick: () => { if (!this.chosen.some((c) => c.id === n.id)) this.chosen.push(n); renderChosen(); } }, "+ ", n.title))),
      );
    };
    search.addEventListener("input", () => void find());
    const tagPane = h("div", { class: "mode-pane" }, tagSelect, h("p", { class: "muted small" }, "Its notes and those of the tags below it, A to Z."));
    const handPane = h("div", { class: "mode-pane", hidden: true }, search, results, h("h3", {}, "In this order"), chosenList);
    const tab = (mode: "tag" | "hand", label: string) =>
      h(
        "button",
        {
          class: mode === this.mode ? "tab active" : "tab",
          "data-mode": mode,
          onclick: (e: Event) => {
            this.mode = mode;
            tagPane.hidden = mode !== "tag";
            handPane.hidden = mode !== "hand";
            for (const b of this.notesBox.querySelectorAll(".tab")) b.classList.toggle("active", b === e.currentTarget);
            if (mode === "hand") void find();
          },
        },
        label,
      );
    renderChosen();
    this.notesBox.replaceChildren(h("h2", {}, "1 · Notes"), h("nav", { class: "tabs" }, tab("tag", "By tag"), tab("hand", "By hand")), tagPane, handPane);
  }

  private async loadSpec(name: string, themes: { id: string; name: string }[]) {
    ({ spec: this.spec } = await publishAPI.spec(name));
    const s = this.spec;
    const text = (label: string, get: () => string, set: (v: string) => void, id: string) => {
      const input = h("input", { type: "text", class: "field", id, value: get() }) as HTMLInputElement;
      input.addEventListener("input", () => set(input.value));
      return [h("label", { class: "field-label", for: id }, label), input];
    };
    const choice = (label: string, options: string[][], get: () => string, set: (v: string) => void, id: string) => {
      const select = h("select", { id }, options.map(([v, l]) => h("option", { value: v, selected: v === get() }, l))) as HTMLSelectElement;
      select.addEventListener("change", () => set(select.value));
      return [h("label", { class: "field-label", for: id }, label), select];
    };
    const flag = (label: string, get: () => boolean, set: (v: boolean) => void, id: string) => {
      const box = h("input", { type: "checkbox", id, checked: get() }) as HTMLInputElement;
      box.addEventListener("change", () => set(box.checked));
      return h("label", { class: "check" }, box, label);
    };
    const saveName = h("input", { type: "text", class: "field", placeholder: "Save these settings as…", "aria-label": "Spec name" }) as HTMLInputElement;
    const fields = this.specBox.querySelector(".spec-fields") as HTMLElement;
    fields.replaceChildren(
      s.description ? h("p", { class: "muted small" }, s.description) : "",
      ...text("Title", () => s.frontMatter.titlePage.title, (v) => (s.frontMatter.titlePage.title = v), "spec-title"),
      ...text("Subtitle", () => s.frontMatter.titlePage.subtitle ?? "", (v) => (s.frontMatter.titlePage.subtitle = v), "spec-subtitle"),
      ...text("Author", () => this.author, (v) => (this.author = v), "spec-author"),
      ...choice("Theme", themes.map((t) => [t.id, t.name]), () => s.theme, (v) => (s.theme = v), "spec-theme"),
      ...choice("Page size", pageSizes, () => s.page.size, (v) => (s.page.size = v), "spec-page"),
      ...choice("Chapter numbers", numberings, () => s.headings.h1.numbering, (v) => (s.headings.h1.numbering = v), "spec-numbering"),
      ...text("Body font size (pt)", () => String(s.typography.bodySizePt), (v) => (s.typography.bodySizePt = Number(v) || s.typography.bodySizePt), "spec-size"),
      flag("Title page", () => s.frontMatter.titlePage.include, (v) => (s.frontMatter.titlePage.include = v), "spec-titlepage"),
      flag("Table of contents", () => s.frontMatter.tableOfContents.include, (v) => (s.frontMatter.tableOfContents.include = v), "spec-toc"),
      flag("Each chapter on a new page", () => s.headings.h1.pageBreakBefore, (v) => (s.headings.h1.pageBreakBefore = v), "spec-break"),
      h(
        "div",
        { class: "row" },
        saveName,
        h(
          "button",
          {
            onclick: async () => {
              if (!saveName.value.trim()) return saveName.focus();
              try {
                await publishAPI.saveSpec(saveName.value.trim(), this.spec);
                this.status(`Saved the settings as “${saveName.value.trim()}”.`);
              } catch (e) {
                this.status(e instanceof Error ? e.message : String(e), true);
              }
            },
          },
          "Save",
        ),
      ),
    );
  }

  private author = "";
  private format = "epub";

  private renderOutput() {
    const formats = [
      ["epub", "EPUB"],
      ["html", "HTML"],
      ["pdf", "PDF"],
    ];
    this.outBox.replaceChildren(
      h("h2", {}, "3 · Book"),
      h(
        "div",
        { class: "format-choice", role: "radiogroup" },
        formats.map(([id, label]) =>
          h("label", { class: "check" }, h("input", { type: "radio", name: "bind-format", value: id, checked: id === this.format, onchange: () => (this.format = id) }), label),
        ),
      ),
      h("button", { class: "primary", id: "bind-build", onclick: () => void this.build() }, "Bind"),
      h("div", { class: "bind-progress", hidden: true }, h("progress", { max: "1", value: "0" }), h("span", { class: "bind-state muted small" })),
      h("p", { class: "bind-message", role: "status" }),
      h("div", { class: "bind-result" }),
    );
  }

  private status(text: string, error = false) {
    const message = this.outBox.querySelector(".bind-message") as HTMLElement;
    message.textContent = text;
    message.classList.toggle("form-error", error);
  }

  private async build() {
    const body: Parameters<typeof publishAPI.bind>[0] = { spec: this.spec, format: this.format, author: this.author || undefined };
    if (this.mode === "tag") body.tag = this.tag;
    else body.notes = this.chosen.map((n) => n.id);
    (this.outBox.querySelector(".bind-result") as HTMLElement).replaceChildren();
    this.status("");
    try {
      const { job } = await publishAPI.bind(body);
      this.show(job);
    } catch (e) {
      this.status(e instanceof Error ? e.message : String(e), true);
    }
  }

  private show(job: BindJob) {
    const progress = this.outBox.querySelector(".bind-progress") as HTMLElement;
    const bar = progress.querySelector("progress") as HTMLProgressElement;
    const state = progress.querySelector(".bind-state") as HTMLElement;
    const button = this.outBox.querySelector("#bind-build") as HTMLButtonElement;
    progress.hidden = false;
    bar.max = Math.max(1, job.total);
    bar.value = job.done;
    const running = job.state === "binding" || job.state === "printing";
    button.disabled = running;
    state.textContent =
      job.state === "binding" ? `Binding ${job.done} of ${job.total} notes…` : job.state === "printing" ? "Printing to PDF…" : job.state === "done" ? "Done" : "Failed";
    if (running) {
      this.polling = window.setTimeout(async () => {
        try {
          this.show((await publishAPI.job(job.id)).job);
        } catch (e) {
          this.status(e instanceof Error ? e.message : String(e), true);
          button.disabled = false;
        }
      }, 250);
      return;
    }
    if (job.state === "failed") {
      progress.hidden = true;
      return this.status(job.error ?? "The binding failed.", true);
    }
    bar.value = bar.max;
    const kb = Math.max(1, Math.round((job.size ?? 0) / 1024));
    (this.outBox.querySelector(".bind-result") as HTMLElement).replaceChildren(
      h("a", { class: "button-link primary", id: "bind-download", href: publishAPI.downloadURL(job.id), download: job.fileName ?? "" }, `Download ${job.fileName} (${kb} KB)`),
      h("p", { class: "muted small" }, `${job.title} · ${job.wordCount} words`),
      job.toc?.length ? h("ol", { class: "toc" }, job.toc.map((t) => h("li", { class: t.kind }, t.title))) : "",
    );
  }
}
