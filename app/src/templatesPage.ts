// "New note" with the collection's templates (a form for a template's parameters), and a simple
// page to look after the templates themselves.
import { APIError } from "./api";
import { h } from "./dom";
import { publishAPI } from "./publishAPI";
import type { Template, TemplateParameter } from "./publishAPI";

export interface Created {
  id: string;
  cursor?: number;
}

function inputFor(p: TemplateParameter): { node: HTMLElement; value: () => string } {
  const id = `param-${p.name}`;
  const base = { id, name: p.name, "data-param": p.name, "aria-required": p.required ? "true" : undefined };
  if (p.type === "singleSelect") {
    const select = h(
      "select",
      base,
      h("option", { value: "" }, p.required ? "Choose…" : "—"),
      (p.options ?? []).map((o) => h("option", { value: o, selected: o === p.defaultValue }, o)),
    ) as HTMLSelectElement;
    return { node: select, value: () => select.value };
  }
  if (p.type === "multiSelect") {
    const chosen = new Set((p.defaultValue ?? "").split(",").map((s) => s.trim()).filter(Boolean));
    const boxes = (p.options ?? []).map((o) => {
      const box = h("input", { type: "checkbox", value: o, checked: chosen.has(o) }) as HTMLInputElement;
      return { o, box, node: h("label", { class: "chip-option" }, box, o) };
    });
    return {
      node: h("div", { ...base, class: "chip-options", role: "group" }, boxes.map((b) => b.node)),
      value: () => boxes.filter((b) => b.box.checked).map((b) => b.o).join(", "),
    };
  }
  if (p.type === "checkbox") {
    const box = h("input", { ...base, type: "checkbox", checked: p.defaultValue === "true" }) as HTMLInputElement;
    return { node: box, value: () => (box.checked ? "true" : "false") };
  }
  const types: Record<string, string> = {
    number: "number",
    rating: "number",
    date: "date",
    dateTime: "datetime-local",
    url: "url",
    email: "email",
    phone: "tel",
  };
  const input = h("input", { ...base, type: types[p.type] ?? "text", value: p.defaultValue ?? "" }) as HTMLInputElement;
  if (p.type === "rating") {
    input.min = "0";
    input.max = "5";
  }
  return { node: input, value: () => input.value };
}

// The dialog "New note" opens: a blank note or one of the templates, then the template's form.
export class NewNoteDialog {
  private readonly overlay: HTMLElement;
  private readonly panel: HTMLElement;

  constructor(
    private readonly createBlank: (title: string) => Promise<string>,
    private readonly done: (created: Created) => void,
  ) {
    this.panel = h("div", { class: "dialog new-note-dialog", role: "dialog", "aria-label": "New note" });
    this.overlay = h(
      "div",
      { class: "palette-overlay", onmousedown: (e: Event) => e.target === this.overlay && this.close() },
      this.panel,
    );
    this.overlay.addEventListener("keydown", (e) => (e as KeyboardEvent).key === "Escape" && this.close());
    document.body.append(this.overlay);
    void this.showChoices();
  }

  close() {
    this.overlay.remove();
  }

  private async showChoices() {
    const title = h("input", { type: "text", class: "field", placeholder: "Title", "aria-label": "Title" }) as HTMLInputElement;
    const error = h("p", { class: "form-error", role: "alert", hidden: true });
    const blank = async () => {
      if (!title.value.trim()) return title.focus();
      try {
        this.finish({ id: await this.createBlank(title.value.trim()) });
      } catch (e) {
        error.textContent = e instanceof Error ? e.message : String(e);
        error.hidden = false;
      }
    };
    title.addEventListener("keydown", (e) => e.key === "Enter" && void blank());
    const list = h("ul", { class: "template-choices" }, h("li", { class: "muted" }, "Loading templates…"));
    this.panel.replaceChildren(
      h("h2", {}, "New note"),
      h("div", { class: "row" }, title, h("button", { class: "primary", onclick: () => void blank() }, "Create")),
      error,
      h("h3", {}, "From a template"),
      list,
    );
    title.focus();
    try {
      const { templates } = await publishAPI.templates();
      list.replaceChildren(
        ...(templates.length
          ? templates.map((t) =>
              h(
                "li",
                {},
                h(
                  "button",
                  { class: "template-choice", "data-template": t.name, onclick: () => this.showForm(t, title.value.trim()) },
                  h("span", { class: "template-icon" }, t.icon || "▤"),
                  h("span", { class: "template-name" }, t.name),
                  t.description ? h("span", { class: "muted small" }, t.description) : null,
                ),
              ),
            )
          : [h("li", { class: "muted" }, "No templates yet — add some on the Templates page.")]),
      );
    } catch (e) {
      list.replaceChildren(h("li", { class: "form-error" }, e instanceof Error ? e.message : String(e)));
    }
  }

  private showForm(t: Template, typedTitle: string) {
    const parameters = t.parameters ?? [];
    if (!parameters.length) return void this.create(t, {}, typedTitle, null);
    const fields = parameters.map((p) => ({ p, ...inputFor(p) }));
    const error = h("p", { class: "form-error", role: "alert", hidden: true });
    const form = h(
      "form",
      { class: "template-form", novalidate: true },
      fields.map(({ p, node }) =>
        h(
          "div",
          { class: "form-row" },
          h("label", { for: `param-${p.name}` }, p.label || p.name, p.required ? h("span", { class: "required", title: "Required" }, " *") : null),
          node,
        ),
      ),
      error,
      h(
        "div",
        { class: "row end" },
        h("button", { type: "button", class: "ghost", onclick: () => void this.showChoices() }, "Back"),
        h("button", { type: "submit", class: "primary" }, "Create note"),
      ),
    ) as HTMLFormElement;
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      const values: Record<string, string> = {};
      for (const f of fields) values[f.p.name] = f.value();
      void this.create(t, values, typedTitle, error);
    });
    this.panel.replaceChildren(
      h("h2", {}, t.name),
      t.description ? h("p", { class: "muted" }, t.description) : "",
      h("p", { class: "muted small" }, h("span", { class: "required" }, "*"), " required"),
      form,
    );
    (form.querySelector("input, select") as HTMLElement | null)?.focus();
  }

  private async create(t: Template, values: Record<string, string>, title: string, error: HTMLElement | null) {
    try {
      const { note, cursorOffset } = await publishAPI.noteFromTemplate(t.id, values, title || undefined);
      this.finish({ id: note.id, cursor: cursorOffset });
    } catch (e) {
      const message = e instanceof APIError || e instanceof Error ? e.message : String(e);
      if (error) {
        error.textContent = message;
        error.hidden = false;
      } else {
        this.panel.append(h("p", { class: "form-error", role: "alert" }, message));
      }
    }
  }

  private finish(created: Created) {
    this.close();
    this.done(created);
  }
}

// The templates: one list, the chosen one's parameters and patterns, and its stored form to edit.
export class TemplatesPage {
  readonly element: HTMLElement;
  private readonly list: HTMLElement;
  private readonly detail: HTMLElement;
  private templates: Template[] = [];

  constructor(private readonly notify: (text: string) => void) {
    this.list = h("ul", { class: "template-list" });
    this.detail = h("div", { class: "template-detail" });
    this.element = h(
      "section",
      { class: "page templates-page" },
      h(
        "header",
        { class: "page-header" },
        h("h1", {}, "Templates"),
        h("div", { class: "spacer" }),
        h("button", { onclick: () => this.edit({ name: "New template", titleTemplate: "{{date}}", bodyTemplate: "{{cursor}}\n" }) }, "New template"),
      ),
      h("div", { class: "split" }, this.list, this.detail),
    );
    void this.reload();
  }

  async reload(selected?: string) {
    ({ templates: this.templates } = await publishAPI.templates());
    this.list.replaceChildren(
      ...(this.templates.length
        ? this.templates.map((t) => h("li", {}, h("button", { class: "link", onclick: () => this.show(t) }, t.name)))
        : [h("li", { class: "muted" }, "No templates")]),
    );
    const chosen = this.templates.find((t) => t.id === selected) ?? this.templates[0];
    if (chosen) this.show(chosen);
    else this.detail.replaceChildren(h("p", { class: "empty" }, "A template is a note's starting point: a title pattern, a body with {{placeholders}}, parameters asked for when the note is made."));
  }

  private show(t: Template) {
    this.detail.replaceChildren(
      h("h2", {}, t.name),
      t.description ? h("p", { class: "muted" }, t.description) : "",
      h(
        "dl",
        { class: "facts" },
        h("dt", {}, "Title"),
        h("dd", {}, h("code", {}, t.titleTemplate || "—")),
        h("dt", {}, "Tags"),
        h("dd", {}, (t.tags ?? []).map((tag) => `#${tag}`).join(" ") || "—"),
        h("dt", {}, "Parameters"),
        h(
          "dd",
          {},
          (t.parameters ?? []).length
            ? h(
                "ul",
                {},
                (t.parameters ?? []).map((p) =>
                  h("li", {}, h("code", {}, p.name), ` ${p.type}`, p.required ? " · required" : "", p.options?.length ? ` · ${p.options.join(", ")}` : ""),
                ),
              )
            : "—",
        ),
      ),
      h("pre", { class: "template-body" }, t.bodyTemplate ?? ""),
      h(
        "div",
        { class: "row" },
        h("button", { onclick: () => this.edit(t) }, "Edit"),
        h(
          "button",
          {
            class: "ghost danger",
            onclick: async () => {
              if (!confirm(`Delete the template “${t.name}”?`)) return;
              await publishAPI.deleteTemplate(t.id);
              await this.reload();
            },
          },
          "Delete",
        ),
      ),
    );
  }

  private edit(t: Partial<Template>) {
    const text = h("textarea", { class: "json-editor", spellcheck: "false", rows: "20" }) as HTMLTextAreaElement;
    text.value = JSON.stringify(t, null, 2);
    const error = h("p", { class: "form-error", role: "alert", hidden: true });
    const save = async () => {
      try {
        const { template } = await publishAPI.saveTemplate(JSON.parse(text.value));
        this.notify(`Saved “${template.name}”.`);
        await this.reload(template.id);
      } catch (e) {
        error.textContent = e instanceof Error ? e.message : String(e);
        error.hidden = false;
      }
    };
    this.detail.replaceChildren(
      h("h2", {}, t.name ?? "Template"),
      h("p", { class: "muted small" }, "The stored form: name, titleTemplate, bodyTemplate ({{cursor}} marks where typing starts), parameters, tags, propertyDefaults."),
      text,
      error,
      h("div", { class: "row" }, h("button", { class: "primary", onclick: () => void save() }, "Save"), h("button", { class: "ghost", onclick: () => void this.reload(t.id) }, "Cancel")),
    );
  }
}
