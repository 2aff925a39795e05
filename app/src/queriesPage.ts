// A saved query: its notes and tasks (run again whenever notes or tasks change), and the query
// builder — rules of the rule fields and operators, "all" or "any", a task rule group — that
// saves, renames and deletes. What may be saved is the server's call ("Cannot Save Query").
import type { Note, Task } from "./api";
import { APIError } from "./api";
import { dataApi, errorText } from "./dataApi";
import type { QueryRule, SavedQuery, Vocabulary } from "./dataApi";
import { h, relativeDate } from "./dom";
import { keepingOpenComments, priorityNames, taskControls } from "./taskControls";

// Which operators the builder offers for each field: those a rule of that field can hold with.
const operatorsByField: Record<string, string[]> = {
  tag: ["is", "isNot", "isUnder", "notUnder"],
  content: ["contains", "doesNotContain"],
  title: ["contains", "doesNotContain"],
  dateModified: ["withinLastDays", "before", "after"],
  dateCreated: ["withinLastDays", "before", "after"],
  isFavourite: ["isTrue", "isFalse"],
  hasTasks: ["isTrue", "isFalse"],
  isDailyNote: ["isTrue", "isFalse"],
  isTrashed: ["isTrue", "isFalse"],
  isArchived: ["isTrue", "isFalse"],
  size: ["greaterThan", "lessThan"],
  taskDueDate: ["isOverdue", "isToday", "isThisWeek", "isNextWeek", "beforeDaysFromToday", "withinLastDays", "before", "after"],
  taskPriority: ["is", "isNot"],
  taskCompletion: ["isTrue", "isFalse"],
  taskProject: ["is", "isNot", "contains", "doesNotContain", "isUnder", "notUnder", "isNone"],
  taskContext: ["is", "isNot", "contains", "doesNotContain", "isNone"],
};
const taskFields = ["taskDueDate", "taskPriority", "taskCompletion", "taskProject", "taskContext"];
const withoutValue = new Set(["isTrue", "isFalse", "isOverdue", "isToday", "isThisWeek", "isNextWeek", "isNone"]);

// The symbols queries carry, drawn with text so every platform's fonts show them.
const symbols: Record<string, string> = {
  "exclamationmark.circle": "!",
  calendar: "▦",
  "calendar.badge.clock": "◷",
  magnifyingglass: "⌕",
};

export function querySymbol(query: SavedQuery): HTMLElement {
  const tint = query.tintColorName && query.tintColorName !== "default" ? ` tint-${query.tintColorName}` : "";
  return h("span", { class: `query-symbol${tint}`, "aria-hidden": "true" }, symbols[query.symbol ?? query.symbolName ?? ""] ?? "⌕");
}

// Notes drawn at first and added per step as the reader nears the end: a query that matches most
// of ten thousand notes shows its first screen at once.
const PAGE = 60;

let vocabulary: Promise<Vocabulary> | null = null;
function loadVocabulary(): Promise<Vocabulary> {
  vocabulary ??= dataApi.vocabulary();
  return vocabulary;
}

function ruleEditor(rule: QueryRule, words: Vocabulary, fields: string[], onChange: () => void, onRemove: () => void): HTMLElement {
  const label = (list: { name: string; label: string }[], name: string) => list.find((x) => x.name === name)?.label ?? name;
  const field = h(
    "select",
    { class: "rule-field", "aria-label": "Field" },
    fields.map((f) => h("option", { value: f }, label(words.fields, f))),
  ) as HTMLSelectElement;
  const op = h("select", { class: "rule-op", "aria-label": "Operator" }) as HTMLSelectElement;
  const valueHost = h("span", { class: "rule-value" });
  const fillOperators = () => {
    const ops = operatorsByField[rule.field] ?? [];
    if (!ops.includes(rule.op)) rule.op = ops[0] ?? "is";
    op.replaceChildren(...ops.map((o) => h("option", { value: o }, label(words.operators, o))));
    op.value = rule.op;
  };
  const fillValue = () => {
    if (withoutValue.has(rule.op)) {
      rule.value = "";
      valueHost.replaceChildren();
      return;
    }
    let input: HTMLInputElement | HTMLSelectElement;
    if (rule.field === "taskPriority") {
      input = h("select", {}, priorityNames.map((n, i) => h("option", { value: String(i) }, n))) as HTMLSelectElement;
      if (!rule.value) rule.value = "0";
    } else if (rule.op === "before" || rule.op === "after") {
      input = h("input", { type: "date" }) as HTMLInputElement;
    } else if (rule.op === "withinLastDays" || rule.op === "beforeDaysFromToday") {
      input = h("input", { type: "number", min: "0", placeholder: "N days" }) as HTMLInputElement;
    } else {
      input = h("input", { type: "text", placeholder: rule.field === "size" ? "10 KB" : "value" }) as HTMLInputElement;
    }
    input.classList.add("rule-input");
    input.setAttribute("aria-label", "Value");
    input.value = rule.value;
    input.addEventListener("input", () => {
      rule.value = input.value;
      onChange();
    });
    input.addEventListener("change", () => {
      rule.value = input.value;
      onChange();
    });
    valueHost.replaceChildren(input);
  };
  field.value = rule.field;
  field.addEventListener("change", () => {
    rule.field = field.value;
    rule.value = "";
    fillOperators();
    fillValue();
    onChange();
  });
  op.addEventListener("change", () => {
    rule.op = op.value;
    fillValue();
    onChange();
  });
  fillOperators();
  fillValue();
  return h("div", { class: "rule" }, field, op, valueHost, h("button", { class: "ghost", "aria-label": "Remove rule", onclick: onRemove }, "×"));
}

export class QueryPage {
  readonly element: HTMLElement;
  private readonly results: HTMLElement;
  private readonly editorHost: HTMLElement;
  private readonly heading: HTMLElement;
  private readonly countLabel: HTMLElement;
  private query: SavedQuery | null = null;
  private draft: SavedQuery | null = null;
  private sequence = 0;
  private shown = 0; // notes drawn
  private total = 0;
  private readonly more: HTMLElement;

  constructor(
    private readonly queryID: string,
    private readonly queriesChanged: () => void,
  ) {
    this.heading = h("h1", {}, queryID === "new" ? "New query" : "");
    this.countLabel = h("span", { class: "count" });
    this.results = h("div", { class: "query-results" });
    this.more = h("button", { class: "ghost show-more", onclick: () => void this.showMore() }, "Show more");
    new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && void this.showMore()).observe(this.more);
    this.editorHost = h("div", { class: "query-editor-host" });
    this.element = h(
      "section",
      { class: "page query-page" },
      h(
        "header",
        { class: "page-header" },
        this.heading,
        this.countLabel,
        h("div", { class: "spacer" }),
        queryID === "new" ? null : h("button", { class: "edit-query", onclick: () => this.toggleEditor() }, "Edit query"),
      ),
      this.editorHost,
      this.results,
    );
    if (queryID === "new") {
      this.draft = { name: "", combiner: "all", rules: [{ field: "tag", op: "is", value: "" }] };
      void this.showEditor();
    } else {
      void this.reload();
    }
  }

  private run(limit: number, offset: number) {
    return this.draft ? dataApi.runDraft(this.draft, limit, offset) : dataApi.runQuery(this.queryID, limit, offset);
  }

  // Run again (the saved query, or the draft being edited), as far down as the reader has come.
  async reload(): Promise<void> {
    const sequence = ++this.sequence;
    try {
      const answer = await this.run(Math.max(PAGE, this.shown), 0);
      if (sequence !== this.sequence) return;
      if (!this.draft) {
        this.query = answer.query;
        this.heading.replaceChildren(querySymbol(answer.query), h("span", {}, answer.query.name));
        document.title = `${answer.query.name} – Quillbook`;
      }
      this.countLabel.textContent = `${answer.total.toLocaleString()} ${answer.total === 1 ? "note" : "notes"}`;
      this.total = answer.total;
      this.shown = answer.notes.length;
      keepingOpenComments(this.results, () => {
        this.results.replaceChildren(...this.noteSections(answer.notes, answer.tasks));
        if (!answer.notes.length) this.results.append(h("p", { class: "empty" }, "No note matches this query."));
        this.results.append(this.more);
      });
      this.more.hidden = this.shown >= this.total;
    } catch (error) {
      if (sequence !== this.sequence) return;
      this.results.replaceChildren(h("p", { class: "error" }, errorText(error)));
    }
  }

  private async showMore() {
    if (this.more.hidden || this.shown >= this.total) return;
    const sequence = this.sequence;
    this.more.hidden = true;
    try {
      const answer = await this.run(PAGE, this.shown);
      if (sequence !== this.sequence) return;
      this.shown += answer.notes.length;
      this.more.before(...this.noteSections(answer.notes, answer.tasks));
    } finally {
      if (sequence === this.sequence) this.more.hidden = this.shown >= this.total;
    }
  }

  private noteSections(notes: Note[], tasks: Task[]): HTMLElement[] {
    const byNote = new Map<string, Task[]>();
    for (const task of tasks) {
      const list = byNote.get(task.noteID ?? "") ?? [];
      list.push(task);
      byNote.set(task.noteID ?? "", list);
    }
    return notes.map((note) =>
        h(
          "section",
          { class: "result-note", "data-id": note.id },
          h(
            "h2",
            {},
            h("a", { href: `#/note/${encodeURIComponent(note.id)}` }, note.title || "Untitled"),
            h("span", { class: "muted small" }, relativeDate(note.modifiedDate)),
          ),
          byNote.has(note.id) ? h("ul", { class: "task-list" }, byNote.get(note.id)!.map((t) => taskControls(t))) : null,
        ),
    );
  }

  private toggleEditor() {
    if (this.draft) {
      this.draft = null;
      this.editorHost.replaceChildren();
      void this.reload();
      return;
    }
    if (!this.query) return;
    this.draft = JSON.parse(JSON.stringify(this.query));
    void this.showEditor();
  }

  private async showEditor() {
    const words = await loadVocabulary();
    const draft = this.draft!;
    const builtIn = Boolean(draft.builtIn);
    const message = h("div", { class: "query-problem", role: "alert", hidden: true });
    const rerun = (() => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      return () => {
        clearTimeout(timer);
        timer = setTimeout(() => void this.reload(), 250);
      };
    })();
    const name = h("input", { type: "text", class: "query-name", placeholder: "Query name", "aria-label": "Query name", value: draft.name }) as HTMLInputElement;
    name.addEventListener("input", () => (draft.name = name.value));
    const combiner = h(
      "select",
      { class: "query-combiner", "aria-label": "Combine rules", disabled: builtIn },
      h("option", { value: "all" }, "all"),
      h("option", { value: "any" }, "any"),
    ) as HTMLSelectElement;
    combiner.value = draft.combiner;
    combiner.addEventListener("change", () => {
      draft.combiner = combiner.value as "all" | "any";
      rerun();
    });
    const rules = h("div", { class: "rules" });
    const groupRules = h("div", { class: "rules task-rules" });
    const allFields = words.fields.map((f) => f.name);
    const drawRules = () => {
      rules.replaceChildren(
        ...draft.rules.map((rule, i) =>
          ruleEditor(rule, words, allFields, rerun, () => {
            draft.rules.splice(i, 1);
            drawRules();
            rerun();
          }),
        ),
      );
      const group = draft.taskGroup?.rules ?? [];
      groupRules.replaceChildren(
        ...group.map((rule, i) =>
          ruleEditor(rule, words, taskFields, rerun, () => {
            group.splice(i, 1);
            drawRules();
            rerun();
          }),
        ),
      );
      if (builtIn) for (const control of this.editorHost.querySelectorAll<HTMLInputElement>(".rules select, .rules input, .rules button")) control.disabled = true;
    };
    const save = async () => {
      message.hidden = true;
      try {
        const { query } = await dataApi.saveQuery(draft);
        this.queriesChanged();
        this.draft = null;
        this.editorHost.replaceChildren();
        if (this.queryID === query.id) void this.reload();
        else location.hash = `#/query/${encodeURIComponent(query.id ?? "")}`;
      } catch (error) {
        const title = error instanceof APIError && error.body?.title ? String(error.body.title) : "Cannot Save Query";
        message.replaceChildren(h("strong", {}, title), h("p", {}, errorText(error)));
        message.hidden = false;
      }
    };
    const remove = async () => {
      if (!this.query?.id) return;
      try {
        await dataApi.deleteQuery(this.query.id);
        this.queriesChanged();
        location.hash = "#/";
      } catch (error) {
        message.replaceChildren(h("strong", {}, "Cannot Delete Query"), h("p", {}, errorText(error)));
        message.hidden = false;
      }
    };
    this.editorHost.replaceChildren(
      h(
        "div",
        { class: "query-editor" },
        h("div", { class: "editor-row" }, name),
        builtIn ? h("p", { class: "muted small" }, "A built-in query: its rules are fixed; its name can change.") : null,
        h("div", { class: "editor-row" }, h("span", {}, "Notes matching"), combiner, h("span", {}, "of these rules:")),
        rules,
        builtIn
          ? null
          : h("button", { class: "ghost add-rule", onclick: () => { draft.rules.push({ field: "tag", op: "is", value: "" }); drawRules(); } }, "+ Rule"),
        h("div", { class: "editor-row" }, h("span", {}, "Has a task where ALL of:")),
        groupRules,
        builtIn
          ? null
          : h(
              "button",
              {
                class: "ghost add-task-rule",
                onclick: () => {
                  draft.taskGroup ??= { rules: [] };
                  draft.taskGroup.rules.push({ field: "taskDueDate", op: "isOverdue", value: "" });
                  drawRules();
                  rerun();
                },
              },
              "+ Task rule",
            ),
        message,
        h(
          "div",
          { class: "editor-actions" },
          this.query?.id ? h("button", { class: "danger delete-query", onclick: () => void remove() }, "Delete") : null,
          h("div", { class: "spacer" }),
          this.queryID === "new" ? null : h("button", { class: "ghost", onclick: () => this.toggleEditor() }, "Cancel"),
          h("button", { class: "primary save-query", onclick: () => void save() }, "Save"),
        ),
      ),
    );
    drawRules();
    void this.reload();
  }
}
