import { api } from "./api";
import type { Task } from "./api";
import { h } from "./dom";
import { keepingOpenComments, taskControls } from "./taskControls";

export const taskFilters = [
  { id: "overdue", label: "Overdue" },
  { id: "today", label: "Today" },
  { id: "week", label: "This week" },
  { id: "open", label: "All open" },
];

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
    keepingOpenComments(this.list, () => this.list.replaceChildren(
      ...[...groups].map(([noteID, group]) =>
        h(
          "section",
          { class: "task-group" },
          h("h2", {}, h("a", { href: `#/note/${encodeURIComponent(noteID)}`, onclick: (e: Event) => { e.preventDefault(); this.openNote(noteID); } }, group.title)),
          h("ul", {}, group.tasks.map((task) => this.taskItem(task))),
        ),
      ),
    ));
  }

  private taskItem(task: Task): HTMLElement {
    return taskControls(task);
  }
}
