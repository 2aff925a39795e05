import { api } from "./api";
import type { Task } from "./api";
import { h } from "./dom";

export const taskFilters = [
  { id: "overdue", label: "Overdue" },
  { id: "today", label: "Today" },
  { id: "week", label: "This week" },
  { id: "open", label: "All open" },
];

function dueLabel(iso: string | undefined): string {
  if (!iso) return "";
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleDateString(undefined, { month: "short", day: "numeric" });
}

export class TasksPage {
  readonly element: HTMLElement;
  private readonly list: HTMLElement;

  constructor(
    private readonly filter: string,
    private readonly openNote: (id: string) => void,
  ) {
    this.list = h("div", { class: "task-groups" });
    const tabs = h(
      "nav",
      { class: "tabs" },
      taskFilters.map((f) =>
        h("a", { href: `#/tasks/${f.id}`, class: f.id === filter ? "tab active" : "tab" }, f.label),
      ),
    );
    this.element = h(
      "section",
      { class: "page tasks-page" },
      h("header", { class: "page-header" }, h("h1", {}, "Tasks"), h("div", { class: "spacer" }), tabs),
      this.list,
    );
    void this.reload();
  }

  async reload(): Promise<void> {
    const { tasks } = await api.tasks(this.filter);
    const groups = new Map<string, { title: string; tasks: Task[] }>();
    for (const task of tasks) {
      const noteID = task.noteID ?? task.note ?? "";
      const group = groups.get(noteID) ?? { title: task.noteTitle ?? "Untitled", tasks: [] };
      group.tasks.push(task);
      groups.set(noteID, group);
    }
    if (!groups.size) {
      this.list.replaceChildren(h("p", { class: "empty" }, "Nothing here. Enjoy the quiet."));
      return;
    }
    this.list.replaceChildren(
      ...[...groups].map(([noteID, group]) =>
        h(
          "section",
          { class: "task-group" },
          h("h2", {}, h("a", { href: `#/note/${encodeURIComponent(noteID)}`, onclick: (e: Event) => { e.preventDefault(); this.openNote(noteID); } }, group.title)),
          h("ul", {}, group.tasks.map((task) => this.taskItem(task))),
        ),
      ),
    );
  }

  private taskItem(task: Task): HTMLElement {
    const box = h("input", { type: "checkbox", "aria-label": `Complete: ${task.text}` }) as HTMLInputElement;
    box.checked = task.isComplete;
    const item = h(
      "li",
      { class: task.isComplete ? "task done" : "task", "data-task": task.id },
      h("label", {}, box, h("span", { class: "task-text" }, task.text)),
      h(
        "span",
        { class: "task-meta" },
        task.dateDue && h("span", { class: "due" }, dueLabel(task.dateDue)),
        task.project && h("span", { class: "chip" }, `+${task.project}`),
        ...(task.contexts ?? []).map((c) => h("span", { class: "chip" }, `@${c}`)),
      ),
    );
    box.addEventListener("change", async () => {
      box.disabled = true;
      try {
        await api.setTaskStatus(task.id, box.checked ? "done" : "open");
        item.classList.toggle("done", box.checked);
      } catch (error) {
        box.checked = !box.checked;
        item.append(h("span", { class: "error" }, error instanceof Error ? error.message : String(error)));
      } finally {
        box.disabled = false;
      }
    });
    return item;
  }
}
