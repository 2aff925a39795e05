// The notes list draws only the rows in view: pages of notes are fetched as the user scrolls, so ten
// thousand notes cost as much as a screenful.
import { api } from "./api";
import type { Note } from "./api";
import { h, relativeDate } from "./dom";

const ROW_HEIGHT = 58;
const PAGE = 200;
const OVERSCAN = 8;

export class NotesList {
  readonly element: HTMLElement;
  private readonly viewport: HTMLElement;
  private readonly spacer: HTMLElement;
  private readonly countLabel: HTMLElement;
  private readonly sortSelect: HTMLSelectElement;
  private pages = new Map<number, Note[]>();
  private loading = new Set<number>();
  private total = 0;
  private generation = 0;
  private sort: string;
  private frame = 0;

  constructor(
    private readonly tag: string | undefined,
    private readonly open: (id: string) => void,
    private readonly newNote: () => void,
  ) {
    this.sort = localStorage.getItem("qb.sort") ?? "modified";
    this.sortSelect = h(
      "select",
      { class: "sort", "aria-label": "Sort notes", onchange: () => this.changeSort() },
      h("option", { value: "modified" }, "Last modified"),
      h("option", { value: "created" }, "Created"),
      h("option", { value: "title" }, "Title"),
    ) as HTMLSelectElement;
    this.sortSelect.value = this.sort;
    this.countLabel = h("span", { class: "count" });
    this.spacer = h("div", { class: "list-spacer" });
    this.viewport = h("div", { class: "list-viewport", role: "list", onscroll: () => this.schedule() }, this.spacer);
    this.element = h(
      "section",
      { class: "page notes-page" },
      h(
        "header",
        { class: "page-header" },
        h("h1", {}, tag ? `#${tag}` : "All notes"),
        this.countLabel,
        h("div", { class: "spacer" }),
        this.sortSelect,
        h("button", { class: "primary", onclick: () => this.newNote() }, "New note"),
      ),
      this.viewport,
    );
    new ResizeObserver(() => this.schedule()).observe(this.viewport);
    this.firstPage = this.reload().catch(() => undefined);
    // Once the list shows, the editor's code loads while the reader looks, so the first note
    // opens without waiting for it.
    void this.firstPage.then(() =>
      setTimeout(
        () =>
          void import("./editor")
            .then(({ loadMarkdown, whenIdle }) => {
              // The markdown language a while later, once the page is quiet: evaluating it takes
              // longer than the editor's own code, and a note opened meanwhile is drawn without it.
              setTimeout(() => whenIdle(() => void loadMarkdown().catch(() => undefined)), 3000);
            })
            .catch(() => undefined),
        0,
      ),
    );
  }

  // Settles when the first page has arrived (or failed): what else the app asks for waits for it.
  readonly firstPage: Promise<void>;

  private changeSort() {
    this.sort = this.sortSelect.value;
    localStorage.setItem("qb.sort", this.sort);
    this.viewport.scrollTop = 0;
    void this.reload();
  }

  // Keeps the scroll position: a note changed elsewhere should not throw the reader to the top.
  async reload(): Promise<void> {
    this.generation++;
    this.pages.clear();
    this.loading.clear();
    await this.loadPage(Math.floor(this.firstVisible() / PAGE));
  }

  private firstVisible(): number {
    return Math.floor(this.viewport.scrollTop / ROW_HEIGHT);
  }

  private async loadPage(page: number): Promise<void> {
    if (this.loading.has(page) || this.pages.has(page)) return;
    this.loading.add(page);
    const generation = this.generation;
    try {
      const answer = await api.notes({ tag: this.tag, sort: this.sort, limit: PAGE, offset: page * PAGE });
      if (generation !== this.generation) return;
      this.pages.set(page, answer.notes);
      this.total = answer.total;
      this.countLabel.textContent = `${answer.total.toLocaleString()} ${answer.total === 1 ? "note" : "notes"}`;
      this.spacer.style.height = `${this.total * ROW_HEIGHT}px`;
      this.render();
    } finally {
      if (generation === this.generation) this.loading.delete(page);
    }
  }

  private schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.render();
    });
  }

  // Rows already on screen stay the same elements while their note is unchanged: the list is drawn
  // again on every scroll frame and every change elsewhere, and a row replaced between a press and
  // its release lost the click.
  private drawn = new Map<string, HTMLElement>();

  private render() {
    const height = this.viewport.clientHeight || 800;
    const first = Math.max(0, this.firstVisible() - OVERSCAN);
    const last = Math.min(this.total, Math.ceil((this.viewport.scrollTop + height) / ROW_HEIGHT) + OVERSCAN);
    const next = new Map<string, HTMLElement>();
    for (let index = first; index < last; index++) {
      const page = Math.floor(index / PAGE);
      const note = this.pages.get(page)?.[index - page * PAGE];
      if (!note) {
        void this.loadPage(page);
        const key = `placeholder ${index}`;
        next.set(key, this.drawn.get(key) ?? h("div", { class: "note-row placeholder", style: `top:${index * ROW_HEIGHT}px` }));
        continue;
      }
      // What the row shows, its relative date included, so a row is drawn anew when any of it would read differently.
      const date = relativeDate(this.sort === "created" ? note.creationDate : note.modifiedDate);
      const key = [index, note.id, note.title, date, note.activeTaskCount, note.overdueTaskCount].join("\u0000");
      next.set(key, this.drawn.get(key) ?? this.row(note, index));
    }
    const showsEmpty = this.total === 0 && this.pages.size > 0;
    if (showsEmpty) next.clear();
    // Rows are placed by their own top, so the order of the elements does not matter.
    for (const [key, element] of this.drawn) if (!next.has(key)) element.remove();
    this.spacer.querySelector(":scope > .empty")?.remove();
    for (const element of next.values()) if (element.parentNode !== this.spacer) this.spacer.append(element);
    this.drawn = next;
    if (showsEmpty) this.spacer.append(h("p", { class: "empty" }, this.tag ? "No notes carry this tag." : "No notes yet."));
  }

  private row(note: Note, index: number): HTMLElement {
    const date = this.sort === "created" ? note.creationDate : note.modifiedDate;
    const tasks = note.activeTaskCount ? `${note.activeTaskCount} open` : "";
    return h(
      "a",
      {
        class: "note-row",
        role: "listitem",
        href: `#/note/${encodeURIComponent(note.id)}`,
        style: `top:${index * ROW_HEIGHT}px`,
        "data-id": note.id,
        onclick: (event: Event) => {
          event.preventDefault();
          this.open(note.id);
        },
      },
      h("span", { class: "note-title" }, note.title || "Untitled"),
      h(
        "span",
        { class: "note-meta" },
        h("span", {}, relativeDate(date)),
        tasks && h("span", { class: note.overdueTaskCount ? "badge overdue" : "badge" }, tasks),
      ),
    );
  }
}
