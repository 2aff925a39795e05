import { api } from "./api";
import { diffTable, resolveButtons } from "./diffView";
import { h, relativeDate } from "./dom";

export class ConflictsPage {
  readonly element: HTMLElement;
  private readonly body: HTMLElement;

  constructor(private readonly selected: string | undefined) {
    this.body = h("div", { class: "conflicts" });
    this.element = h(
      "section",
      { class: "page conflicts-page" },
      h("header", { class: "page-header" }, h("h1", {}, "Conflicts")),
      this.body,
    );
    void this.reload();
  }

  async reload(): Promise<void> {
    const { conflicts } = await api.conflicts();
    if (!conflicts.length) {
      this.body.replaceChildren(h("p", { class: "empty" }, "No conflicting copies. Every device agrees."));
      return;
    }
    const list = h(
      "ul",
      { class: "conflict-list" },
      conflicts.map((c) =>
        h(
          "li",
          { class: c.id === this.selected ? "active" : "" },
          h(
            "a",
            { href: `#/conflicts/${encodeURIComponent(c.id)}`, "data-conflict": c.id },
            h("span", { class: "note-title" }, c.note.title || "Untitled"),
            h("span", { class: "note-meta" }, [c.device, relativeDate(c.time)].filter(Boolean).join(" · ")),
          ),
        ),
      ),
    );
    const detail = h("div", { class: "conflict-detail" });
    this.body.replaceChildren(list, detail);
    const current = conflicts.find((c) => c.id === this.selected);
    if (!current) {
      detail.append(h("p", { class: "empty" }, "Choose a conflict to compare the two versions."));
      return;
    }
    const texts = await api.conflict(current.id);
    detail.append(
      h("h2", {}, current.note.title),
      h("p", { class: "muted" }, `The copy at ${current.copyPath} differs from the note.`),
      resolveButtons(async (take) => {
        await api.resolveConflict(current.id, take);
        location.hash = "#/conflicts";
      }),
      diffTable(texts),
    );
  }
}
