// Database views: the list of views, and one view as a table. Only the rows in sight are drawn
// (as the notes list does), so ten thousand rows scroll like fifty. A click on a header sorts,
// "Group by" groups with each group's total, aggregate columns add the summary row. Property
// cells edit the note's property in place; the server checks the value against the schema and
// its refusal shows beside the table. Task item columns edit the task's line in its file.
import { api } from "./api";
import { dataApi, errorText } from "./dataApi";
import type { DatabaseView, PropertyDefinition, ViewColumn, ViewTable } from "./dataApi";
import { h } from "./dom";
import { priorityNames } from "./taskControls";

const ROW_HEIGHT = 34;
const OVERSCAN = 10;
const DEFAULT_WIDTH = 170;

const builtInColumns: [string, string][] = [
  ["title", "Title"],
  ["dateModified", "Modified"],
  ["dateCreated", "Created"],
  ["tags", "Tags"],
  ["activeTaskCount", "Active Tasks"],
  ["doneTaskCount", "Done Tasks"],
  ["overdueTaskCount", "Overdue Tasks"],
  ["wordCount", "Words"],
  ["size", "Size"],
  ["isFavourite", "Favourite"],
];
// A task view's own columns (its rows are tasks; the other columns show the task's note).
const itemColumns: [string, string][] = [
  ["text", "Task"],
  ["status", "Status"],
  ["dateDue", "Due"],
  ["priority", "Priority"],
  ["project", "Project"],
  ["contexts", "Contexts"],
  ["note", "Note"],
];
const presets: [string, string][] = [
  ["daysUntilDue", "Days Until Due"],
  ["daysSinceModified", "Days Since Modified"],
  ["totalTaskCount", "Total Task Count"],
  ["taskCompletionPercent", "Task Completion %"],
];
const filterOperators: [string, string][] = [
  ["is", "is"],
  ["isNot", "is not"],
  ["contains", "contains"],
  ["doesNotContain", "does not contain"],
  ["isEmpty", "is empty"],
  ["isNotEmpty", "is not empty"],
  ["greaterThan", "greater than"],
  ["lessThan", "less than"],
];

function uuid(): string {
  return crypto.randomUUID().toUpperCase();
}

export class ViewsList {
  readonly element: HTMLElement;
  private readonly list: HTMLElement;

  constructor() {
    this.list = h("ul", { class: "views-list" });
    const name = h("input", { type: "text", placeholder: "Name of a new view", "aria-label": "New view name", class: "new-view-name" }) as HTMLInputElement;
    const source = h(
      "select",
      { class: "new-view-source", "aria-label": "Rows of the new view" },
      h("option", { value: "notes" }, "Notes"),
      h("option", { value: "tasks" }, "Tasks"),
    ) as HTMLSelectElement;
    const create = async () => {
      if (!name.value.trim()) return;
      const tasks = source.value === "tasks";
      const columns: ViewColumn[] = tasks
        ? ["text", "status", "dateDue", "priority", "note"].map((key) => newColumn("item", key))
        : ["title", "dateModified", "tags"].map((c) => newColumn("built", c));
      const { view } = await dataApi.saveView({
        name: name.value.trim(),
        filterCombiner: "all",
        filterRules: [],
        propertyFilterRules: [],
        columns,
        sortAscending: true,
        ...(tasks ? { source: "noteTasks" } : {}),
      });
      location.hash = `#/view/${encodeURIComponent(view.id)}`;
    };
    name.addEventListener("keydown", (e) => e.key === "Enter" && void create());
    this.element = h(
      "section",
      { class: "page views-page" },
      h("header", { class: "page-header" }, h("h1", {}, "Views"), h("div", { class: "spacer" }), name, source, h("button", { class: "primary", onclick: () => void create() }, "New view")),
      h("div", { class: "views-body" }, this.list),
    );
    void this.reload();
  }

  async reload(): Promise<void> {
    const { views } = await dataApi.views();
    this.list.replaceChildren(
      ...(views.length
        ? views.map((v) =>
            h("li", {}, h("a", { href: `#/view/${encodeURIComponent(v.id)}` }, h("span", { class: "note-title" }, v.name), h("span", { class: "muted small" }, `${v.columns.length} columns`))),
          )
        : [h("li", { class: "empty" }, "No views yet: name one above.")]),
    );
  }
}

type Line = { kind: "group"; label: string; count: number } | { kind: "row"; index: number } | { kind: "total"; label: string };

export class ViewPage {
  readonly element: HTMLElement;
  private readonly viewport: HTMLElement;
  private readonly spacer: HTMLElement;
  private readonly header: HTMLElement;
  private readonly toolbar: HTMLElement;
  private readonly filters: HTMLElement;
  private readonly summary: HTMLElement;
  private readonly message: HTMLElement;
  private readonly heading: HTMLElement;
  private readonly countLabel: HTMLElement;
  private table: ViewTable | null = null;
  private view: DatabaseView | null = null;
  private schema: PropertyDefinition[] = [];
  private lines: Line[] = [];
  private frame = 0;
  private sequence = 0;
  private editing = false;

  constructor(private readonly viewID: string) {
    this.heading = h("h1", {}, "View");
    this.countLabel = h("span", { class: "count" });
    this.toolbar = h("div", { class: "view-toolbar" });
    this.filters = h("div", { class: "view-filters" });
    this.message = h("div", { class: "view-message error", role: "alert" });
    this.header = h("div", { class: "view-header", role: "row" });
    this.spacer = h("div", { class: "view-spacer" });
    this.viewport = h("div", { class: "view-viewport", role: "rowgroup", onscroll: () => this.scrolled() }, this.spacer);
    this.summary = h("div", { class: "view-summary", role: "row" });
    this.element = h(
      "section",
      { class: "page view-page" },
      h("header", { class: "page-header" }, this.heading, this.countLabel, h("div", { class: "spacer" }), this.toolbar),
      this.filters,
      this.message,
      h("div", { class: "view-table", role: "table" }, this.header, this.viewport, this.summary),
    );
    new ResizeObserver(() => this.schedule()).observe(this.viewport);
    void this.reload();
  }

  async reload(): Promise<void> {
    if (this.editing) return;
    const sequence = ++this.sequence;
    const [table, schema] = await Promise.all([dataApi.runView(this.viewID), dataApi.properties()]);
    if (sequence !== this.sequence) return;
    this.table = table;
    this.view = table.view;
    this.schema = schema.properties;
    document.title = `${table.name} – Quillbook`;
    this.heading.textContent = table.name;
    this.countLabel.textContent = table.totalLabel;
    this.lines = [];
    if (table.groups) {
      for (const g of table.groups) {
        this.lines.push({ kind: "group", label: g.value || "(empty)", count: g.count });
        for (const r of g.rows) this.lines.push({ kind: "row", index: r });
        this.lines.push({ kind: "total", label: g.total });
      }
    } else {
      for (let i = 0; i < table.rows.length; i++) this.lines.push({ kind: "row", index: i });
    }
    this.drawChrome();
    this.spacer.style.height = `${this.lines.length * ROW_HEIGHT}px`;
    this.render();
  }

  private widths(): string {
    const table = this.table!;
    return table.columns
      .map((c) => {
        const column = this.view!.columns.find((col) => keyOf(col) === c.key);
        return `${column?.width ?? DEFAULT_WIDTH}px`;
      })
      .join(" ") + " 40px";
  }

  private async save(change: (view: DatabaseView) => void) {
    if (!this.view) return;
    const view: DatabaseView = JSON.parse(JSON.stringify(this.view));
    change(view);
    try {
      await dataApi.saveView(view);
      this.message.textContent = "";
      await this.reload();
    } catch (error) {
      this.message.textContent = errorText(error);
    }
  }

  private drawChrome() {
    const table = this.table!;
    const view = this.view!;
    const template = this.widths();
    this.header.style.gridTemplateColumns = template;
    this.summary.style.gridTemplateColumns = template;
    this.header.replaceChildren(
      ...table.columns.map((c) => {
        const sorted = view.sortColumn === c.key;
        return h(
          "button",
          {
            class: sorted ? "view-th sorted" : "view-th",
            role: "columnheader",
            "data-key": c.key,
            "aria-sort": sorted ? (view.sortAscending ? "ascending" : "descending") : "none",
            title: "Sort by this column",
            onclick: () =>
              void this.save((v) => {
                if (v.sortColumn === c.key) v.sortAscending = !v.sortAscending;
                else {
                  v.sortColumn = c.key;
                  v.sortAscending = true;
                }
              }),
          },
          h("span", {}, c.key.startsWith("item:") ? (itemColumns.find(([k]) => `item:${k}` === c.key)?.[1] ?? c.label) : c.label),
          sorted ? h("span", { class: "sort-mark" }, view.sortAscending ? "▲" : "▼") : null,
        );
      }),
      h("span", {}),
    );
    const summary = table.summary ?? {};
    this.summary.hidden = Object.keys(summary).length === 0;
    this.summary.replaceChildren(...table.columns.map((c) => h("div", { class: "view-td", "data-key": c.key }, summary[c.key] ?? "")), h("span", {}));

    const group = h("select", { class: "group-by", "aria-label": "Group by" }, h("option", { value: "" }, "No grouping"), table.columns.map((c) => h("option", { value: c.key }, c.label))) as HTMLSelectElement;
    group.value = view.groupByColumn ?? "";
    group.addEventListener("change", () => void this.save((v) => (group.value ? (v.groupByColumn = group.value) : delete v.groupByColumn)));

    const userProps = this.schema;
    const add = h(
      "select",
      { class: "add-column", "aria-label": "Add a column" },
      h("option", { value: "" }, "+ Column"),
      view.source === "noteTasks" ? h("optgroup", { label: "Task" }, itemColumns.map(([k, l]) => h("option", { value: `item:${k}` }, l))) : null,
      h("optgroup", { label: "Note" }, builtInColumns.map(([k, l]) => h("option", { value: `built:${k}` }, l))),
      h("optgroup", { label: "Properties" }, userProps.map((d) => h("option", { value: `prop:${d.name}` }, d.name))),
      h("optgroup", { label: "Computed" }, presets.map(([k, l]) => h("option", { value: `comp:${k}` }, l))),
      h(
        "optgroup",
        { label: "Summary" },
        userProps.filter((d) => d.type === "number" || d.type === "rating").map((d) => h("option", { value: `sum:${d.name}` }, `Sum of ${d.name}`)),
        h("option", { value: "sum:wordCount" }, "Sum of Words"),
      ),
    ) as HTMLSelectElement;
    add.addEventListener("change", () => {
      const [kind, name] = [add.value.slice(0, add.value.indexOf(":")), add.value.slice(add.value.indexOf(":") + 1)];
      if (!kind) return;
      void this.save((v) => v.columns.push(newColumn(kind, name)));
    });
    const remove = h("select", { class: "remove-column", "aria-label": "Remove a column" }, h("option", { value: "" }, "− Column"), table.columns.map((c) => h("option", { value: c.key }, c.label))) as HTMLSelectElement;
    remove.addEventListener("change", () => {
      const key = remove.value;
      if (!key) return;
      void this.save((v) => {
        v.columns = v.columns.filter((c) => keyOf(c) !== key);
        if (v.sortColumn === key) delete v.sortColumn;
        if (v.groupByColumn === key) delete v.groupByColumn;
      });
    });
    this.toolbar.replaceChildren(
      h("label", { class: "toolbar-field" }, h("span", { class: "muted small" }, "Group by"), group),
      add,
      remove,
      h("button", { class: "ghost", onclick: () => void this.save((v) => v.propertyFilterRules.push({ propertyName: userProps[0]?.name ?? "", op: "is", value: "" })) }, "+ Filter"),
      h("button", { class: "ghost danger", onclick: () => void dataApi.deleteView(this.viewID).then(() => (location.hash = "#/views")) }, "Delete view"),
    );
    this.drawFilters(userProps);
  }

  private drawFilters(props: PropertyDefinition[]) {
    const view = this.view!;
    if (!view.propertyFilterRules.length) {
      this.filters.replaceChildren();
      return;
    }
    const combiner = h("select", { "aria-label": "Combine filters" }, h("option", { value: "all" }, "all"), h("option", { value: "any" }, "any")) as HTMLSelectElement;
    combiner.value = view.filterCombiner;
    combiner.addEventListener("change", () => void this.save((v) => (v.filterCombiner = combiner.value as "all" | "any")));
    this.filters.replaceChildren(
      h("span", { class: "muted small" }, "Notes where"),
      combiner,
      h("span", { class: "muted small" }, "of:"),
      ...view.propertyFilterRules.map((rule, i) => {
        const name = h("select", { class: "filter-property", "aria-label": "Property" }, props.map((d) => h("option", { value: d.name }, d.name))) as HTMLSelectElement;
        name.value = rule.propertyName;
        const op = h("select", { class: "filter-op", "aria-label": "Operator" }, filterOperators.map(([k, l]) => h("option", { value: k }, l))) as HTMLSelectElement;
        op.value = rule.op;
        const value = h("input", { type: "text", class: "filter-value", "aria-label": "Value", value: rule.value, hidden: rule.op === "isEmpty" || rule.op === "isNotEmpty" }) as HTMLInputElement;
        const apply = () =>
          void this.save((v) => (v.propertyFilterRules[i] = { propertyName: name.value, op: op.value, value: value.value }));
        name.addEventListener("change", apply);
        op.addEventListener("change", apply);
        value.addEventListener("change", apply);
        return h(
          "span",
          { class: "filter-rule" },
          name,
          op,
          value,
          h("button", { class: "ghost", "aria-label": "Remove filter", onclick: () => void this.save((v) => v.propertyFilterRules.splice(i, 1)) }, "×"),
        );
      }),
    );
  }

  // The header and the summary follow the rows sideways.
  private scrolled() {
    this.header.scrollLeft = this.viewport.scrollLeft;
    this.summary.scrollLeft = this.viewport.scrollLeft;
    this.schedule();
  }

  private schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.render();
    });
  }

  private render() {
    if (!this.table || this.editing) return;
    const height = this.viewport.clientHeight || 800;
    const first = Math.max(0, Math.floor(this.viewport.scrollTop / ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(this.lines.length, Math.ceil((this.viewport.scrollTop + height) / ROW_HEIGHT) + OVERSCAN);
    const template = this.widths();
    const out: HTMLElement[] = [];
    for (let i = first; i < last; i++) out.push(this.line(this.lines[i], i, template));
    if (!this.lines.length) out.push(h("p", { class: "empty" }, "No note matches this view's filters."));
    this.spacer.replaceChildren(...out);
  }

  private line(line: Line, index: number, template: string): HTMLElement {
    const style = `top:${index * ROW_HEIGHT}px;grid-template-columns:${template}`;
    if (line.kind === "group")
      return h("div", { class: "view-group", style: `top:${index * ROW_HEIGHT}px` }, h("span", { class: "group-label" }, `▸ ${line.label}`), h("span", { class: "nav-count" }, String(line.count)));
    if (line.kind === "total") return h("div", { class: "view-total", style: `top:${index * ROW_HEIGHT}px` }, line.label);
    const table = this.table!;
    const row = table.rows[line.index];
    return h(
      "div",
      { class: "view-row", role: "row", style, "data-note": row.note, "data-task": row.task },
      table.columns.map((c) => this.cell(row, c.key)),
      h("span", {}),
    );
  }

  private cell(row: ViewTable["rows"][number], key: string): HTMLElement {
    const text = row.cells[key] ?? "";
    if (key === "built:title")
      return h("div", { class: "view-td title-cell", "data-key": key }, h("a", { href: `#/note/${encodeURIComponent(row.note)}` }, text || "Untitled"));
    if (key === "item:status" && row.task) {
      const box = h("input", { type: "checkbox", "aria-label": "Done" }) as HTMLInputElement;
      box.checked = text === "done";
      box.addEventListener("change", () => void this.taskEdit(() => api.setTaskStatus(row.task!, box.checked ? "done" : "open"), () => (box.checked = !box.checked)));
      return h("div", { class: "view-td", "data-key": key }, box);
    }
    if (key === "item:dateDue" && row.task) {
      const input = h("input", { type: "date", "aria-label": "Due date", value: text }) as HTMLInputElement;
      input.addEventListener("change", () => void this.taskEdit(() => dataApi.setTaskDue(row.task!, input.value || null), () => (input.value = text)));
      return h("div", { class: "view-td", "data-key": key }, input);
    }
    if (key === "item:priority" && row.task) {
      const select = h("select", { "aria-label": "Priority" }, priorityNames.map((n, i) => h("option", { value: String(i) }, n))) as HTMLSelectElement;
      select.value = /^[0-3]$/.test(text) ? text : "0";
      select.addEventListener("change", () => void this.taskEdit(() => dataApi.setTaskPriority(row.task!, Number(select.value)), () => (select.value = text)));
      return h("div", { class: "view-td", "data-key": key }, select);
    }
    if (key.startsWith("prop:")) {
      const cell = h("div", { class: "view-td editable", "data-key": key, tabindex: "0", title: "Click to edit" }, text);
      const start = () => this.editCell(cell, row.note, key.slice(5), text);
      cell.addEventListener("click", start);
      cell.addEventListener("keydown", (e) => (e as KeyboardEvent).key === "Enter" && start());
      return cell;
    }
    return h("div", { class: "view-td", "data-key": key }, text);
  }

  private async taskEdit(work: () => Promise<unknown>, undo: () => void) {
    try {
      await work();
      this.message.textContent = "";
    } catch (error) {
      undo();
      this.message.textContent = errorText(error);
    }
  }

  // An input of the property's type in place of the cell; Enter or leaving it writes the note.
  private editCell(cell: HTMLElement, noteID: string, name: string, current: string) {
    if (cell.querySelector("input, select")) return;
    const definition = this.schema.find((d) => d.name.toLowerCase() === name.toLowerCase());
    let input: HTMLInputElement | HTMLSelectElement;
    if (definition?.type === "singleSelect") {
      input = h("select", {}, h("option", { value: "" }, ""), definition.options.map((o) => h("option", { value: o }, o))) as HTMLSelectElement;
    } else if (definition?.type === "checkbox") {
      input = h("select", {}, h("option", { value: "" }, ""), h("option", { value: "true" }, "Yes"), h("option", { value: "false" }, "No")) as HTMLSelectElement;
    } else {
      const type = definition?.type === "date" ? "date" : definition?.type === "dateTime" ? "datetime-local" : "text";
      input = h("input", { type }) as HTMLInputElement;
    }
    input.classList.add("cell-input");
    input.setAttribute("aria-label", name);
    input.value = current;
    this.editing = true;
    cell.replaceChildren(input);
    input.focus();
    let done = false;
    const finish = async (write: boolean) => {
      if (done) return;
      done = true;
      try {
        if (write && input.value !== current) {
          await dataApi.setProperty(noteID, name, input.value);
          this.message.textContent = "";
        }
      } catch (error) {
        this.message.textContent = errorText(error);
      } finally {
        this.editing = false;
        await this.reload();
      }
    };
    input.addEventListener("keydown", (e) => {
      const key = (e as KeyboardEvent).key;
      if (key === "Enter") void finish(true);
      if (key === "Escape") void finish(false);
    });
    input.addEventListener("blur", () => void finish(true));
    if (input instanceof HTMLSelectElement) input.addEventListener("change", () => void finish(true));
  }
}

function keyOf(column: ViewColumn): string {
  const kind = column.kind;
  if (kind.builtIn) return `built:${kind.builtIn._0}`;
  if (kind.userProperty) return `prop:${kind.userProperty.name}`;
  if (kind.computed) return `comp:${String(kind.computed._0.id).toUpperCase()}`;
  if (kind.item) return `item:${kind.item._0.key}`;
  return "";
}

function newColumn(kind: string, name: string): ViewColumn {
  if (kind === "item") return { id: uuid(), kind: { item: { _0: { key: name } } } };
  if (kind === "built") return { id: uuid(), kind: { builtIn: { _0: name } } };
  if (kind === "prop") return { id: uuid(), kind: { userProperty: { name } } };
  if (kind === "comp") {
    const label = presets.find(([k]) => k === name)?.[1] ?? name;
    return { id: uuid(), kind: { computed: { _0: { id: uuid(), label, expression: { [name]: {} } } } } };
  }
  const source = name === "wordCount" ? { builtInField: { _0: "wordCount" } } : { property: { name } };
  return {
    id: uuid(),
    kind: { computed: { _0: { id: uuid(), label: `Sum of ${name === "wordCount" ? "Words" : name}`, expression: { aggregate: { op: "sum", source } } } } },
  };
}
