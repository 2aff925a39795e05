// One task as every page shows it: its checkbox, due day and priority change the task's line in
// its file on the server (the note is never opened), and a comment can be added under it.
import { api } from "./api";
import type { Task } from "./api";
import { dataApi, errorText } from "./dataApi";
import { h } from "./dom";

export const priorityNames = ["None", "Low", "Medium", "High"];

// The day of an ISO instant in this browser's zone, as a date input holds it.
export function dayOf(iso: string | undefined): string {
  if (!iso) return "";
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function taskControls(task: Task, options: { showNote?: (id: string) => void; changed?: () => void } = {}): HTMLElement {
  const box = h("input", { type: "checkbox", class: "task-check", "aria-label": `Complete: ${task.text}` }) as HTMLInputElement;
  box.checked = task.isComplete;
  const due = h("input", { type: "date", class: "task-due", "aria-label": `Due date of ${task.text}`, value: dayOf(task.dateDue) }) as HTMLInputElement;
  const priority = h(
    "select",
    { class: "task-priority", "aria-label": `Priority of ${task.text}` },
    priorityNames.map((name, value) => h("option", { value: String(value) }, value ? name : "No priority")),
  ) as HTMLSelectElement;
  priority.value = String(task.priority ?? 0);
  const message = h("span", { class: "error", role: "alert" });
  const comments = h("ul", { class: "task-comments" });
  const commentInput = h("input", { type: "text", class: "task-comment-input", placeholder: "Add a comment…", "aria-label": `Comment on ${task.text}`, hidden: true }) as HTMLInputElement;
  const item = h(
    "li",
    { class: task.isComplete ? "task done" : "task", "data-task": task.id },
    h(
      "div",
      { class: "task-line" },
      h("label", {}, box, h("span", { class: "task-text" }, task.text)),
      h(
        "span",
        { class: "task-meta" },
        task.project && h("span", { class: "chip" }, `+${task.project}`),
        ...(task.contexts ?? []).map((c) => h("span", { class: "chip" }, `@${c}`)),
        options.showNote && task.noteID && task.noteTitle
          ? h("a", { href: `#/note/${encodeURIComponent(task.noteID)}`, class: "task-note" }, task.noteTitle)
          : null,
        due,
        priority,
        h("button", { class: "ghost small", title: "Add a comment", onclick: () => { commentInput.hidden = false; commentInput.focus(); } }, "Comment"),
      ),
    ),
    comments,
    commentInput,
    message,
  );
  // Overdue from 17:00 on the due day, as the queries count it.
  const markOverdue = () => {
    const now = new Date();
    const today = dayOf(now.toISOString());
    const day = due.value;
    due.classList.toggle("overdue", !box.checked && day !== "" && (day < today || (day === today && now.getHours() >= 17)));
  };
  markOverdue();
  async function edit(work: () => Promise<unknown>, undo: () => void, control: HTMLInputElement | HTMLSelectElement) {
    control.disabled = true;
    message.textContent = "";
    try {
      await work();
      options.changed?.();
    } catch (error) {
      undo();
      message.textContent = errorText(error);
    } finally {
      control.disabled = false;
      markOverdue();
    }
  }
  box.addEventListener("change", () =>
    edit(
      async () => {
        await api.setTaskStatus(task.id, box.checked ? "done" : "open");
        item.classList.toggle("done", box.checked);
      },
      () => (box.checked = !box.checked),
      box,
    ),
  );
  const dueBefore = due.value;
  due.addEventListener("change", () =>
    edit(() => dataApi.setTaskDue(task.id, due.value || null), () => (due.value = dueBefore), due),
  );
  const priorityBefore = priority.value;
  priority.addEventListener("change", () =>
    edit(() => dataApi.setTaskPriority(task.id, Number(priority.value)), () => (priority.value = priorityBefore), priority),
  );
  commentInput.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      commentInput.value = "";
      commentInput.hidden = true;
    }
    if (event.key !== "Enter" || !commentInput.value.trim()) return;
    const text = commentInput.value;
    void edit(
      async () => {
        const answer = await dataApi.addTaskComment(task.id, text);
        comments.replaceChildren(...answer.comments.map((c) => h("li", {}, c)));
        commentInput.value = "";
        commentInput.hidden = true;
      },
      () => undefined,
      commentInput,
    );
  });
  return item;
}

// Redraws `container` with `render` without losing a comment someone is writing: a list redrawn
// because something changed elsewhere reopens each open comment field, text, focus and all.
export function keepingOpenComments(container: HTMLElement, render: () => void): void {
  const open = [...container.querySelectorAll<HTMLInputElement>(".task-comment-input:not([hidden])")].map((input) => ({
    task: input.closest<HTMLElement>("[data-task]")?.dataset.task,
    value: input.value,
    focused: document.activeElement === input,
    selection: [input.selectionStart, input.selectionEnd] as const,
  }));
  render();
  for (const was of open) {
    if (!was.task) continue;
    const input = container.querySelector<HTMLInputElement>(`[data-task="${CSS.escape(was.task)}"] .task-comment-input`);
    if (!input) continue;
    input.hidden = false;
    input.value = was.value;
    if (was.focused) {
      input.focus();
      input.setSelectionRange(was.selection[0], was.selection[1]);
    }
  }
}
